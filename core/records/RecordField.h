#pragma once
// The field tables of the state records. Each record keeps its fields in a
// plain struct (ConnectionFields, GroupFields, DeviceFields) and lists every
// one of them once, with the name the client-state document gives it, in a
// table: the record's copy, the document's writer and the front-end's reader
// all walk that table, so a field is copied, written and read back by adding
// it to the struct and the table. A field added to the struct but not to
// the table fails the build (StateRecord checks it).

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

#include "core/records/OwnedText.h"

// How a field is written in the client-state document: as its type says,
// or (a time kept as seconds on the local clock, LocalClock) as a date and
// time on that clock.
enum class FieldForm { OfItsType, LocalClockTime };

// One field: its name in the client-state document and its member.
template <class Fields, class Value, FieldForm Form = FieldForm::OfItsType>
struct RecordField {
    static constexpr FieldForm form = Form;
    const char* name;
    Value Fields::*member;

    template <class Record>
    constexpr decltype(auto) of(Record& record) const {
        return (record.*member);
    }
};

template <class Field>
inline constexpr bool isClockTimeField = std::decay_t<Field>::form == FieldForm::LocalClockTime;

template <class Fields, class Value>
constexpr RecordField<Fields, Value> recordField(const char* name, Value Fields::*member) {
    return {name, member};
}

template <class Fields>
constexpr RecordField<Fields, int64_t, FieldForm::LocalClockTime> clockTimeField(
    const char* name, int64_t Fields::*member) {
    return {name, member};
}

// Calls `visit(field)` for each field of `table`, in the table's order.
template <class Table, class Visit>
void forEachField(const Table& table, Visit&& visit) {
    std::apply([&visit](const auto&... field) { (visit(field), ...); }, table);
}

// Copies every field of `table` from `from` to `to`; texts are copied whole
// (ownedText), as records cross threads.
template <class Table, class Record>
void copyFields(const Table& table, Record& to, const Record& from) {
    forEachField(table, [&to, &from](const auto& field) {
        using Value = std::decay_t<decltype(field.of(from))>;
        if constexpr (std::is_same_v<Value, wxString>)
            field.of(to) = ownedText(field.of(from));
        else
            field.of(to) = field.of(from);
    });
}

namespace record_detail {

// Stands for any one member in an aggregate initialisation; only ever named
// in unevaluated expressions.
struct AnyMember {
    template <class T>
    operator T() const;
};

template <class T, class Indices, class = void>
struct InitialisableWith : std::false_type {};

template <class T, size_t... I>
struct InitialisableWith<T, std::index_sequence<I...>,
                         std::void_t<decltype(T{(static_cast<void>(I), AnyMember{})...})>>
    : std::true_type {};

template <class T, size_t N>
constexpr size_t countMembersFrom() {
    if constexpr (InitialisableWith<T, std::make_index_sequence<N + 1>>::value)
        return countMembersFrom<T, N + 1>();
    else
        return N;
}

}  // namespace record_detail

// The number of members of the plain struct `Fields`: the most initialisers
// its aggregate initialisation takes.
template <class Fields>
constexpr size_t memberCount() {
    static_assert(std::is_aggregate_v<Fields>, "the fields of a record are a plain struct");
    return record_detail::countMembersFrom<Fields, 0>();
}

// Whether `table` names as many fields as `Fields` holds.
template <class Fields, class Table>
constexpr bool coversEveryMember() {
    return memberCount<Fields>() == std::tuple_size_v<Table>;
}
