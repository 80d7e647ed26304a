#pragma once

#include <tuple>

namespace backend {

// One JSON field of a record: its key and the member that holds it.
template <class Record, class Member>
struct Field {
    const char* key;
    Member Record::*member;
};

template <class Record, class Member>
constexpr Field<Record, Member> field(const char* key, Member Record::*member) {
    return {key, member};
}

}  // namespace backend
