// The memory budget of untrusted scripts: the strings, vectors, maps and
// objects a script builds (and the program texts it evaluates) are charged
// to its engine's account while they live; growing past the budget
// (Limits::maxMemory) ends the run with a LimitError that scripts cannot
// catch, before the allocator is asked for the memory where the size is
// known in advance.
//
// Threads: an engine evaluates on one thread at a time; the account new
// values are charged to is that thread's current scope, set while the engine
// runs on behalf of its host. Values made outside a scope (by the host, or
// by the library at start-up) are not charged.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_set>

namespace vnx::script {

class Function;
class Interp;
class Value;
struct Box;

struct MemoryAccount {
    std::size_t live = 0;     // bytes charged by what is alive now
    Interp* owner = nullptr;  // its budget; null once the interpreter is gone
    // Boxes charged to the account hold it by a plain pointer and a count:
    // it outlasts its last shared owner while one of them is alive.
    std::size_t boxes = 0;
    bool orphaned = false;
    // What can hold other values, and so hold itself through them (a vector
    // holding itself, a closure kept in a vector it captured): the boxes of
    // vectors, maps, pairs, objects and ranges charged to the account, and
    // the functions made by its scripts that capture or bind values. Counted
    // handles alone never free such a cycle; the interpreter's end does
    // (breakCycles, Interp::~Interp).
    std::unordered_set<Box*> holders;
    std::unordered_set<const Function*> closures;
};

// While it exists, new script values of this thread are charged to the
// account. Scopes nest (a host function calling back into an engine).
class MemoryScope {
public:
    explicit MemoryScope(const std::shared_ptr<MemoryAccount>& account);
    ~MemoryScope();
    MemoryScope(const MemoryScope&) = delete;
    MemoryScope& operator=(const MemoryScope&) = delete;

private:
    const std::shared_ptr<MemoryAccount>* previous_;
};

namespace memory {

// An entry of an account's list of holders or of closures: a node of the
// set with its allocation, and its share of the buckets.
constexpr std::size_t kListEntryBytes = 40;

// A new account, its own and its boxes' (see MemoryAccount::boxes).
std::shared_ptr<MemoryAccount> newAccount();

// Estimated heap bytes of one text held by a value.
inline std::size_t textBytes(const std::string& s) {
    return s.capacity() + 1;
}
// One entry of a map or of an object's attributes, its value's box included.
std::size_t entryBytes(const std::string& key);

// A new box: charges its payload to this thread's account. Throws LimitError
// (charging nothing) when that would exceed the budget.
void chargeNew(Box& box);
// A box going away: gives its charge back.
void release(Box& box) noexcept;
// After the value's payload changed in place: charges its new size.
void recharge(const Value& v);
// After an entry was added to (or removed from) a map or an object.
void grow(const Value& v, std::size_t bytes);
void shrink(const Value& v, std::size_t bytes) noexcept;
// Before building something of `bytes` that is not charged yet (a long text
// assembled piece by piece): throws LimitError when it cannot fit.
void require(std::size_t bytes);
// The same for a vector of `count` elements being built.
void requireElements(std::size_t count);
// Work done for the script running on this thread (bytes scanned or copied,
// elements visited): now and then it checks that script's time budget, so no
// single long operation outlasts it. Throws LimitError once the time is up.
void work(std::size_t units);
// Frees the holders of the account (MemoryAccount::holders) that nothing
// but other holders refers to: cycles no script and no host can reach any
// more. Holders the host or a running call still refers to, and what they
// hold, stay as they are.
void breakCycles(MemoryAccount& account);
// Memory that lives as long as the engine (interned names, parsed programs
// give it back through `giveBack`).
std::shared_ptr<MemoryAccount> chargeFixed(std::size_t bytes);
void giveBack(const std::shared_ptr<MemoryAccount>& account, std::size_t bytes) noexcept;

}  // namespace memory

}  // namespace vnx::script
