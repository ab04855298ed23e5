/*
 * Holds the keys packed from index 0 in the order they were added, so size_ alone tells which
 * slots are filled and the first key added is the signer.
 */
#include "shell/auth/KeyRing.h"

#include <utility>

namespace shell::auth {

bool KeyRing::Add(Key key) {
    if (size_ == kMaxKeys || Find(key.Id()) != nullptr) return false;
    keys_[size_].emplace(std::move(key));
    ++size_;
    return true;
}

const Key* KeyRing::Signer() const { return At(0); }

const Key* KeyRing::Find(KeyId id) const {
    for (std::size_t i = 0; i < size_; ++i) {
        if (keys_[i]->Id() == id) return &*keys_[i];
    }
    return nullptr;
}

const Key* KeyRing::At(std::size_t index) const { return index < size_ ? &*keys_[index] : nullptr; }

}  // namespace shell::auth
