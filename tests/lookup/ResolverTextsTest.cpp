// The family and failure tables, driven through a fake resolver as Kestrune meets them: the
// family of the local computer's entry, and the failure code of a typed name's resolution.

#include <netdb.h>

#include <cerrno>
#include <ostream>

#include <gtest/gtest.h>

#include "lookup/LocalComputerDetails.h"
#include "lookup/NameResolution.h"
#include "lookup/ResolverTexts.h"
#include "shell/net/SocketErrors.h"
#include "tests/support/FakeHostResolver.h"

namespace lookup {
namespace {

using ::test::Answer;
using ::test::EntryWith;
using ::test::Failure;
using ::test::FakeHostResolver;

// Checks the two text tables with value-parameterised tests, where each row pairs an input number
// with the exact text expected. Family numbers travel through DescribeLocalComputer and failure
// codes through ResolveNameToText, so the callers' use of the tables is covered too. The last
// group skips the fake and chains ResolverErrorFromHerrno into ResolverFailureText, from a Linux
// outcome to the final text. Numbers a table doesn't name must still give a text: "Other" for a
// family, the decimal code for a failure.
struct FamilyCase {
    int family;
    const char* text;
    // GoogleTest prints a parameter through this operator, so a failing row reads "3 -> Other"
    // instead of a dump of its bytes.
    friend std::ostream& operator<<(std::ostream& out, const FamilyCase& row) {
        return out << row.family << " -> " << row.text;
    }
};

class AddressFamilyTextTest : public ::testing::TestWithParam<FamilyCase> {};

TEST_P(AddressFamilyTextTest, LocalEntryFamilyIsNamed) {
    FakeHostResolver resolver;
    // Only the family varies; the entry keeps its four-byte address even for families other than
    // AF_INET, and a result is still expected.
    resolver.answers["fakehost"] = Answer(EntryWith("fakehost", {{{10, 0, 0, 5}}}, GetParam().family));
    const std::optional<LocalComputerDetails> details = DescribeLocalComputer(resolver);
    ASSERT_TRUE(details.has_value());
    EXPECT_EQ(details->familyText, GetParam().text);
}

// 3 follows directly after the last named family and -1 lies below the first, so both edges of the
// table fall to "Other".
INSTANTIATE_TEST_SUITE_P(FamilyTable, AddressFamilyTextTest,
                         ::testing::Values(FamilyCase{0, "AF_UNSPEC"}, FamilyCase{1, "AF_UNIX"},
                                           FamilyCase{2, "AF_INET"}, FamilyCase{3, "Other"}, FamilyCase{10, "Other"},
                                           FamilyCase{-1, "Other"}));

struct FailureCase {
    int code;
    const char* text;
    friend std::ostream& operator<<(std::ostream& out, const FailureCase& row) {
        return out << row.code << " -> " << row.text;
    }
};

// Adds nothing to the base: the fixture exists to tie the TEST_P body to its rows, and the body
// runs once per row.
class ResolverFailureTextTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ResolverFailureTextTest, FailedResolutionShowsItsText) {
    FakeHostResolver resolver;
    // No answer is stored for any name, so the lookup ends in this failure whatever name is asked.
    resolver.otherwise = Failure(GetParam().code);
    EXPECT_EQ(ResolveNameToText(resolver, "some.name"), GetParam().text);
}

// 11000 and 11005 enclose the four named codes, 11001 to 11004. Zero is no special case: a failure
// carrying it still shows its number. The smallest int is written as a subtraction because the
// literal 2147483648 doesn't fit an int.
INSTANTIATE_TEST_SUITE_P(
    FailureTable, ResolverFailureTextTest,
    ::testing::Values(FailureCase{shell::WSAHOST_NOT_FOUND, "Authoritative host not found"},
                      FailureCase{shell::WSATRY_AGAIN, "Nonauthoritative host not found / Server failure"},
                      FailureCase{shell::WSANO_RECOVERY, "Nonrecoverable error"},
                      FailureCase{shell::WSANO_DATA, "Valid name, no data of requested type"},
                      // Codes next to the table, and the socket codes a system failure of the resolver gives.
                      FailureCase{11000, "gethostbyname error 11000"}, FailureCase{11005, "gethostbyname error 11005"},
                      FailureCase{shell::WSAEMFILE, "gethostbyname error 10024"},
                      FailureCase{shell::kUnnamedErrnoBase + 2, "gethostbyname error 20002"},
                      FailureCase{0, "gethostbyname error 0"}, FailureCase{-5, "gethostbyname error -5"},
                      FailureCase{2147483647, "gethostbyname error 2147483647"},
                      FailureCase{-2147483647 - 1, "gethostbyname error -2147483648"}));

// The resolver's own h_errno values reach the table through SystemHostResolver's mapping.
struct HerrnoCase {
    // Spelled without the underscore because netdb.h defines h_errno as a macro, which would be
    // expanded here.
    int herrno;
    // Decides the text only in the NETDB_INTERNAL rows; the others pass 0.
    int errnoValue;
    const char* text;
    friend std::ostream& operator<<(std::ostream& out, const HerrnoCase& row) {
        return out << "h_errno " << row.herrno << ", errno " << row.errnoValue << " -> " << row.text;
    }
};

class HerrnoToTextTest : public ::testing::TestWithParam<HerrnoCase> {};

TEST_P(HerrnoToTextTest, LinuxOutcomeLandsOnItsText) {
    // Two steps in one: EMFILE, for example, first becomes socket code 10024, which the table
    // doesn't name, so the text carries the number.
    EXPECT_EQ(ResolverFailureText(shell::ResolverErrorFromHerrno(GetParam().herrno, GetParam().errnoValue)),
              GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(LinuxResolver, HerrnoToTextTest,
                         ::testing::Values(HerrnoCase{HOST_NOT_FOUND, 0, "Authoritative host not found"},
                                           HerrnoCase{TRY_AGAIN, 0, "Nonauthoritative host not found / Server failure"},
                                           HerrnoCase{NO_RECOVERY, 0, "Nonrecoverable error"},
                                           HerrnoCase{NO_DATA, 0, "Valid name, no data of requested type"},
                                           // NETDB_INTERNAL: the errno decides.
                                           HerrnoCase{NETDB_INTERNAL, 0, "Nonrecoverable error"},
                                           HerrnoCase{NETDB_INTERNAL, EMFILE, "gethostbyname error 10024"},
                                           HerrnoCase{NETDB_INTERNAL, ENOBUFS, "gethostbyname error 10055"},
                                           // No socket name: the errno is kept above 20000.
                                           HerrnoCase{NETDB_INTERNAL, ENOENT, "gethostbyname error 20002"},
                                           HerrnoCase{NETDB_INTERNAL, ENOMEM, "gethostbyname error 20012"}));

}  // namespace
}  // namespace lookup
