#!/usr/bin/env python3
"""Prints "PASSED FAILED SKIPPED" for a JUnit file that ctest wrote (ctest --output-junit FILE).
ctest marks each test case with a status: "run" passed, "fail" failed (it also holds a
<failure> element), and "notrun" (the skip exit code) or "disabled" was skipped.

    junit_counts.py FILE
"""
import sys
import xml.etree.ElementTree as ET


def counts(path):
    passed = failed = skipped = 0
    for case in ET.parse(path).getroot().iter("testcase"):
        status = case.get("status")
        if status == "fail" or case.find("failure") is not None:
            failed += 1
        elif status == "run":
            passed += 1
        else:
            skipped += 1
    return passed, failed, skipped


if __name__ == "__main__":
    print(*counts(sys.argv[1]))
