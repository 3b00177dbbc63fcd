#include "admin/script/Memory.h"

#include <cstdint>
#include <type_traits>
#include <unordered_map>
#include <variant>
#include <vector>

#include "admin/script/Errors.h"
#include "admin/script/Interp.h"
#include "admin/script/Types.h"
#include "admin/script/Value.h"

namespace vnx::script {

namespace {

thread_local const std::shared_ptr<MemoryAccount>* current = nullptr;

// A box and its allocation: what every element of a container costs
// besides its own payload.
constexpr std::size_t kBoxBytes = sizeof(Box) + 2 * sizeof(void*);
// A tree node of std::map: links, colour, key and value.
constexpr std::size_t kMapNodeBytes = 4 * sizeof(void*) + sizeof(std::string) + sizeof(Value);

// A host object the script owns, of a type whose size is known.
const HostData* ownedHostObject(const Payload& p) {
    const HostData* h = payloadIf<HostData>(p);
    return h && h->owner && h->ptr && h->type && h->type->bytes ? h : nullptr;
}

bool isCharged(const Payload& p) {
    return std::holds_alternative<std::string>(p) || std::holds_alternative<VectorData>(p) ||
           payloadIf<MapData>(p) || payloadIf<DynObject>(p) ||
           std::holds_alternative<PairData>(p) || payloadIf<RangeData>(p) ||
           payloadIf<ExceptionData>(p) || ownedHostObject(p) != nullptr;
}

// The position of T among the payload's alternatives.
template <typename T, typename... Ts>
constexpr std::size_t alternative(const std::variant<Ts...>*) {
    constexpr bool same[] = {std::is_same_v<T, Ts>...};
    for (std::size_t i = 0; i < sizeof...(Ts); ++i) {
        if (same[i])
            return i;
    }
    return sizeof...(Ts);
}
template <typename T>
constexpr std::uint32_t bitOf() {
    return std::uint32_t{1} << alternative<typename Held<T>::Type>(static_cast<Payload*>(nullptr));
}
constexpr std::uint32_t kHolderKinds = bitOf<VectorData>() | bitOf<MapData>() | bitOf<DynObject>() |
                                       bitOf<PairData>() | bitOf<RangeData>();
// What a new box may be charged for; numbers, the commonest, are not.
constexpr std::uint32_t kAccountedKinds =
    kHolderKinds | bitOf<std::string>() | bitOf<ExceptionData>() | bitOf<HostData>();
static_assert(std::variant_size_v<Payload> <= 32);

// Payloads that hold other values: where a cycle can form. (Asked at every
// change of a value's size, so one test of a bit.)
bool holdsValues(const Payload& p) {
    return p.index() < 32 && ((kHolderKinds >> p.index()) & 1u) != 0;
}

// Calls `f` with every value the payload holds.
template <typename F>
void forEachHeld(const Payload& p, F&& f) {
    if (const auto* vec = std::get_if<VectorData>(&p)) {
        for (const Value& e : *vec)
            f(e);
    } else if (const auto* map = payloadIf<MapData>(p)) {
        for (const auto& entry : *map)
            f(entry.second);
    } else if (const auto* object = payloadIf<DynObject>(p)) {
        for (const auto& entry : object->attrs)
            f(entry.second);
    } else if (const auto* pair = std::get_if<PairData>(&p)) {
        f(pair->first);
        f(pair->second);
    } else if (const auto* range = payloadIf<RangeData>(p)) {
        f(range->container);
    }
}

std::size_t mapBytes(const MapData& m) {
    std::size_t bytes = 0;
    for (const auto& entry : m)
        bytes += memory::entryBytes(entry.first);
    return bytes;
}

std::size_t payloadBytes(const Payload& p) {
    if (const auto* s = std::get_if<std::string>(&p))
        return memory::textBytes(*s);
    // Holders of other values take an entry in the account's list as well.
    if (const auto* v = std::get_if<VectorData>(&p))
        return v->capacity() * sizeof(Value) + v->size() * kBoxBytes + memory::kListEntryBytes;
    if (const auto* m = payloadIf<MapData>(p))
        return mapBytes(*m) + memory::kListEntryBytes;
    // Script objects and exceptions are held apart from their box.
    if (const auto* o = payloadIf<DynObject>(p)) {
        return sizeof(DynObject) + memory::textBytes(o->typeName) + mapBytes(o->attrs) +
               memory::kListEntryBytes;
    }
    // A pair's two elements, like two elements of a vector.
    if (std::holds_alternative<PairData>(p))
        return 2 * kBoxBytes + memory::kListEntryBytes;
    if (payloadIf<RangeData>(p))
        return memory::kListEntryBytes;
    if (const auto* e = payloadIf<ExceptionData>(p))
        return sizeof(ExceptionData) + memory::textBytes(e->what);
    if (const HostData* h = ownedHostObject(p))
        return h->type->bytes(h->ptr);
    return 0;
}

std::size_t budgetOf(const MemoryAccount& a) {
    return a.owner ? a.owner->limits.maxMemory : 0;
}

bool fits(const MemoryAccount& a, std::size_t more) {
    const std::size_t budget = budgetOf(a);
    return budget == 0 || (a.live <= budget && more <= budget - a.live);
}

[[noreturn]] void exhausted(MemoryAccount& a) {
    throw LimitError(a.owner->memoryExhausted());
}

void attach(Box& b, MemoryAccount* a) {
    b.account = a;
    ++a->boxes;
}

// A box of the account that holds other values: listed among its holders,
// and no longer when it goes. (Out of line: most boxes are no holders, and
// the paths of those stay short.)
[[gnu::noinline]] void listHolder(Box& b) {
    b.account->holders.insert(&b);
    b.holder = true;
}
[[gnu::noinline]] void unlistHolder(Box& b) noexcept {
    b.account->holders.erase(&b);
    b.holder = false;
}

void detach(Box& b) noexcept {
    if (b.holder)
        unlistHolder(b);
    MemoryAccount* a = b.account;
    b.account = nullptr;
    if (--a->boxes == 0 && a->orphaned)
        delete a;
}

// The account a value's growth is charged to: the one it was charged to
// before, else this thread's current one. The payload may have changed
// kind (an undefined variable given a vector).
MemoryAccount* accountFor(Box& b) {
    if (!b.account && current && *current)
        attach(b, current->get());
    if (holdsValues(b.v) && !b.holder && b.account)
        listHolder(b);
    return b.account;
}

}  // namespace

MemoryScope::MemoryScope(const std::shared_ptr<MemoryAccount>& account) : previous_(current) {
    current = &account;
}

MemoryScope::~MemoryScope() {
    current = previous_;
}

namespace memory {

std::shared_ptr<MemoryAccount> newAccount() {
    return std::shared_ptr<MemoryAccount>(new MemoryAccount, [](MemoryAccount* a) {
        if (a->boxes == 0)
            delete a;
        else
            a->orphaned = true;
    });
}

// By the key's length, not its capacity, so that adding and removing the
// same key always charge and give back the same amount.
std::size_t entryBytes(const std::string& key) {
    return kMapNodeBytes + kBoxBytes + key.size() + 1;
}

void chargeNew(Box& box) {
    const std::size_t kind = box.v.index();
    if (kind >= 32 || ((kAccountedKinds >> kind) & 1u) == 0 || !current || !*current ||
        !isCharged(box.v))
        return;
    MemoryAccount& a = **current;
    const std::size_t bytes = payloadBytes(box.v);
    if (!fits(a, bytes))
        exhausted(a);
    if (a.owner)
        a.owner->work(bytes);
    a.live += bytes;
    attach(box, &a);
    box.charged = bytes;
    if (holdsValues(box.v))
        listHolder(box);
}

void release(Box& box) noexcept {
    if (box.account) {
        box.account->live -= std::min(box.account->live, box.charged);
        box.charged = 0;
        detach(box);
    }
}

void recharge(const Value& v) {
    Box& b = v.box();
    MemoryAccount* const a = accountFor(b);
    if (!a)
        return;
    const std::size_t bytes = payloadBytes(b.v);
    if (bytes <= b.charged) {
        a->live -= std::min(a->live, b.charged - bytes);
        b.charged = bytes;
        return;
    }
    // The memory is already in use: charge it, then end the run if it is
    // more than the budget allows.
    const std::size_t more = bytes - b.charged;
    const bool ok = fits(*a, more);
    a->live += more;
    b.charged = bytes;
    if (!ok && a->owner)
        exhausted(*a);
    if (a->owner)
        a->owner->work(more);
}

void grow(const Value& v, std::size_t bytes) {
    Box& b = v.box();
    MemoryAccount* const a = accountFor(b);
    if (!a)
        return;
    const bool ok = fits(*a, bytes);
    a->live += bytes;
    b.charged += bytes;
    if (!ok && a->owner)
        exhausted(*a);
    if (a->owner)
        a->owner->work(bytes);
}

void shrink(const Value& v, std::size_t bytes) noexcept {
    Box& b = v.box();
    if (!b.account)
        return;
    bytes = std::min(bytes, b.charged);
    b.charged -= bytes;
    b.account->live -= std::min(b.account->live, bytes);
}

void require(std::size_t bytes) {
    if (current && *current && !fits(**current, bytes))
        exhausted(**current);
}

void requireElements(std::size_t count) {
    require(count * (sizeof(Value) + kBoxBytes));
}

void work(std::size_t units) {
    if (current && *current && (*current)->owner)
        (*current)->owner->work(units);
}

// Trial deletion: a holder that has more handles than other holders give
// it is referred to from outside them (a variable, the host, a function's
// captures), and so is everything it reaches; the others hold one another
// only. Their payloads are emptied, and they go. Nothing here recurses: a
// chain of holders may be far deeper than the native stack.
void breakCycles(MemoryAccount& account) {
    if (account.holders.empty())
        return;
    const auto isHolder = [&account](const Value& v) {
        return v && v->holder && v->account == &account;
    };
    std::unordered_map<const Box*, std::uint64_t> inner;
    for (const Box* b : account.holders) {
        forEachHeld(b->v, [&](const Value& v) {
            if (isHolder(v))
                ++inner[&v.box()];
        });
    }
    std::unordered_set<const Box*> reached;
    std::vector<const Box*> todo;
    for (const Box* b : account.holders) {
        const auto it = inner.find(b);
        if (b->handles > (it == inner.end() ? 0 : it->second)) {
            reached.insert(b);
            todo.push_back(b);
        }
    }
    while (!todo.empty()) {
        const Box* b = todo.back();
        todo.pop_back();
        forEachHeld(b->v, [&](const Value& v) {
            if (isHolder(v) && reached.insert(&v.box()).second)
                todo.push_back(&v.box());
        });
    }
    if (reached.size() == account.holders.size())
        return;
    // Handles of their own keep the unreachable boxes while their payloads
    // are let go of, in any order; then the boxes go, empty.
    std::vector<Value> unreachable;
    for (Box* b : account.holders) {
        if (reached.count(b) == 0)
            unreachable.emplace_back(b);
    }
    std::vector<Payload> contents;
    contents.reserve(unreachable.size());
    for (const Value& v : unreachable) {
        contents.push_back(std::move(v->v));
        v->v = Undefined{};
    }
    contents.clear();
    unreachable.clear();
}

std::shared_ptr<MemoryAccount> chargeFixed(std::size_t bytes) {
    if (!current || !*current)
        return nullptr;
    MemoryAccount& a = **current;
    if (!fits(a, bytes))
        exhausted(a);
    a.live += bytes;
    return *current;
}

void giveBack(const std::shared_ptr<MemoryAccount>& account, std::size_t bytes) noexcept {
    if (account)
        account->live -= std::min(account->live, bytes);
}

}  // namespace memory

}  // namespace vnx::script
