// The syntax tree the parser builds and the evaluator walks. Each node knows
// its place in the source for error reports and evaluates itself.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "admin/script/Names.h"
#include "admin/script/Number.h"
#include "admin/script/Value.h"

namespace vnx::script {

class Interp;
struct Node;

// Deletes a node and everything below it without recursion: a long chain of
// operators makes a tree far deeper than the native stack could unwind.
struct NodeDelete {
    NodeDelete() = default;
    template <typename N>
    NodeDelete(const std::default_delete<N>&) {}  // NOLINT: converts like the default
    void operator()(Node* n) const;
};
using NodePtr = std::unique_ptr<Node, NodeDelete>;

// One parsed text: the nodes point back here for their file name and text;
// functions defined in it keep it alive.
struct Program : std::enable_shared_from_this<Program> {
    std::string fileName;
    std::string source;
    NodePtr root;
    std::size_t nodes = 0;  // how many the parser made
    // The program's memory, charged to the script that evaluated it.
    std::shared_ptr<MemoryAccount> account;
    std::size_t charged = 0;

    Program() = default;
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    ~Program();
};

// The forms that chain to the left (`a + b + c`, `f()()`, `v[0][0]`, `a.b.c`):
// a long chain is evaluated along its spine instead of by recursion.
enum class NodeKind : std::uint8_t { Other, Binary, Logical, Ternary, Call, Method, Index };

struct Node {
    const Program* program = nullptr;
    int line = 0;
    int column = 0;
    std::size_t begin = 0;
    std::size_t end = 0;
    NodeKind kind = NodeKind::Other;
    // For a chaining form: the links of its chain from the innermost up to
    // this one (1 when its left operand is no link of the same chain).
    std::uint32_t chain = 1;

    Node() = default;
    explicit Node(NodeKind k) : kind(k) {}
    virtual ~Node() = default;
    virtual Value eval(Interp& in) const = 0;
    std::string text() const;
};

// Chains at least this long are evaluated along their spine.
constexpr std::uint32_t kLongChain = 32;

struct ConstantNode : Node {
    Value value;
    Value eval(Interp& in) const override;
};

struct InterpolatedStringNode : Node {
    struct Part {
        std::string text;
        NodePtr expr;  // set for `${...}` parts
    };
    std::vector<Part> parts;
    Value eval(Interp& in) const override;
};

struct IdNode : Node {
    NameId id = 0;
    std::string name;
    Value eval(Interp& in) const override;
};

// `var x`, `auto &x`, `global x`: declares and yields the new variable.
struct VarDeclNode : Node {
    NameId id = 0;
    std::string name;
    bool isReference = false;
    bool isGlobal = false;
    Value eval(Interp& in) const override;
};

// `attr Class::name` (or `attr name` / `var name` inside a class body).
struct AttrDeclNode : Node {
    std::string className;
    std::string name;
    Value eval(Interp& in) const override;
};

struct VectorLitNode : Node {
    std::vector<NodePtr> elements;
    Value eval(Interp& in) const override;
};

struct MapLitNode : Node {
    std::vector<std::pair<NodePtr, NodePtr>> entries;
    Value eval(Interp& in) const override;
};

struct RangeLitNode : Node {
    NodePtr from;
    NodePtr to;
    Value eval(Interp& in) const override;
};

struct CallNode : Node {
    CallNode() : Node(NodeKind::Call) {}
    NodePtr callee;
    const IdNode* calleeName = nullptr;  // set when the callee is a plain name
    std::vector<NodePtr> args;
    Value eval(Interp& in) const override;
};

// `obj.name(args)` or `obj.name`: the function `name` with obj first.
struct MethodNode : Node {
    MethodNode() : Node(NodeKind::Method) {}
    NodePtr object;
    NameId id = 0;
    std::string name;
    std::vector<NodePtr> args;
    bool hasParens = false;
    Value eval(Interp& in) const override;
};

struct IndexNode : Node {
    IndexNode() : Node(NodeKind::Index) {}
    NodePtr object;
    NodePtr index;
    Value eval(Interp& in) const override;
};

// Operators are resolved once, when parsed: evaluation switches on the
// arithmetic and, for other types, calls the operator's function by its
// interned name; the text is kept for error messages.
struct PrefixNode : Node {
    std::string op;
    bool isNot = false;                 // `!`
    NumUnary unary = NumUnary::Negate;  // the other prefix operators
    NameId opId = 0;                    // the operator's function
    NodePtr operand;
    Value eval(Interp& in) const override;
};

struct BinaryNode : Node {
    BinaryNode() : Node(NodeKind::Binary) {}
    std::string op;
    NumOp numOp = NumOp::Add;
    NameId opId = 0;  // the operator's function, for values other than numbers and strings
    NodePtr lhs;
    NodePtr rhs;
    Value eval(Interp& in) const override;
};

struct LogicalNode : Node {
    LogicalNode() : Node(NodeKind::Logical) {}
    bool isAnd = true;
    NodePtr lhs;
    NodePtr rhs;
    Value eval(Interp& in) const override;
};

struct TernaryNode : Node {
    TernaryNode() : Node(NodeKind::Ternary) {}
    NodePtr cond;
    NodePtr whenTrue;
    NodePtr whenFalse;
    Value eval(Interp& in) const override;
};

// `=`, `:=` or a compound operator (`+=`, `<<=`, ...), resolved from its
// text by the parser.
struct AssignOperator {
    enum class Kind : std::uint8_t { Assign, Reference, Compound };
    std::string text;  // "=", ":=", "+=", ...
    Kind kind = Kind::Assign;
    NumOp numOp = NumOp::Add;  // a compound operator's arithmetic
    NameId fn = 0;             // its function, for values other than numbers
    AssignOperator() = default;
    AssignOperator(Names& names, const std::string& op);
};

struct AssignNode : Node {
    AssignOperator op;
    NodePtr lhs;
    const VarDeclNode* declares = nullptr;  // lhs, when it is a declaration
    NodePtr rhs;
    Value eval(Interp& in) const override;
};

struct Param {
    std::string typeName;  // empty: any type
    NameId id = 0;
    std::string name;
};

struct LambdaNode : Node {
    std::vector<std::pair<NameId, std::string>> captures;
    std::vector<Param> params;
    NodePtr body;
    Value eval(Interp& in) const override;
};

struct DefNode : Node {
    std::string name;
    std::string className;  // `def Class::name` or a def inside a class body
    std::vector<Param> params;
    NodePtr guard;
    NodePtr body;
    std::string annotation;
    Value eval(Interp& in) const override;
};

struct ClassNode : Node {
    std::string name;
    std::vector<NodePtr> members;
    Value eval(Interp& in) const override;
};

struct BlockNode : Node {
    std::vector<NodePtr> statements;
    Value eval(Interp& in) const override;
};

// The statements of a whole text: no scope of their own, so top-level
// variables persist from one evaluation to the next.
struct FileNode : Node {
    std::vector<NodePtr> statements;
    Value eval(Interp& in) const override;
};

struct IfNode : Node {
    NodePtr cond;
    NodePtr then;
    NodePtr otherwise;  // a block, another IfNode, or null
    Value eval(Interp& in) const override;
};

struct WhileNode : Node {
    NodePtr cond;
    NodePtr body;
    Value eval(Interp& in) const override;
};

struct ForNode : Node {
    NodePtr init;
    NodePtr cond;
    NodePtr step;
    NodePtr body;
    Value eval(Interp& in) const override;
};

struct SwitchNode : Node {
    struct Case {
        NodePtr value;  // null for `default`
        NodePtr body;
    };
    NodePtr subject;
    std::vector<Case> cases;
    Value eval(Interp& in) const override;
};

struct BreakNode : Node {
    Value eval(Interp& in) const override;
};

struct ContinueNode : Node {
    Value eval(Interp& in) const override;
};

struct ReturnNode : Node {
    NodePtr value;
    Value eval(Interp& in) const override;
};

struct TryNode : Node {
    struct Catch {
        std::string typeName;
        bool hasVariable = false;
        NameId id = 0;
        std::string name;
        NodePtr guard;
        NodePtr body;
    };
    NodePtr body;
    std::vector<Catch> catches;
    NodePtr finally;
    Value eval(Interp& in) const override;
};

}  // namespace vnx::script
