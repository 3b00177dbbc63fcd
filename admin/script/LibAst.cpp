// Syntax trees seen from script: parse(), ChaiScript_Parser, eval() of a
// tree, a function's parse tree and the call stack of an eval_error. Trees
// are read-only views; each keeps the parsed text it belongs to alive.
#include <algorithm>
#include <stdexcept>

#include "admin/script/LibSupport.h"
#include "admin/script/Parser.h"

namespace vnx::script {

namespace {

// A script-visible handle to one node; node is a plain pointer into the tree, and holding the
// program keeps that tree and its source alive as long as any handle or copy exists.
struct AstNodeRef {
    std::shared_ptr<const Program> program;
    const Node* node = nullptr;
};

struct FilePosition {
    int line = 0;
    int column = 0;
};

// Holds the tree from the last parse call on this parser object; each new parse replaces it, and
// it stays empty until the first.
struct ParserState {
    std::shared_ptr<const Program> last;
};

// Registers T as a host type and gives it a copy function that copy-constructs a new T, so copying
// an AST_Node copies the handle and shares its program.
template <typename T>
const TypeDesc* hostValueType(Interp& in, const char* name) {
    auto* t = const_cast<TypeDesc*>(in.types.addHostType(typeid(T), name));
    t->copy = [](const void* p) -> std::shared_ptr<void> {
        return std::make_shared<T>(*static_cast<const T*>(p));
    };
    return t;
}

// Wraps a newly allocated T: owner ties the T's lifetime to the value, and ptr points at the same
// object for hostOf.
template <typename T>
Value owned(const TypeDesc* type, T v) {
    auto object = std::make_shared<T>(std::move(v));
    HostData h;
    h.type = type;
    h.ptr = object.get();
    h.owner = std::move(object);
    h.isPointer = false;
    return makeValue(std::move(h), false, true);
}

// No type check is made here; callers rely on the overload having matched a parameter of T's
// registered type.
template <typename T>
T& hostOf(const Value& v) {
    return *static_cast<T*>(v.get<HostData>().ptr);
}

// A node's kind (numbered like the language's own node types) and its
// children in source order.
struct NodeInfo {
    // A node that inspect does not recognize keeps id 0 and the name "Error", with no children.
    int id = 0;
    const char* name = "Error";
    std::vector<const Node*> children;
};

// Null optional children, such as a missing else branch, are left out, so an If node may report
// two or three children.
void add(std::vector<const Node*>& out, const NodePtr& n) {
    if (n)
        out.push_back(n.get());
}

// Tests the node classes with dynamic_cast in a fixed order and takes the first match; each branch
// lists the node's children in source order.
NodeInfo inspect(const Node& n) {
    NodeInfo info;
    auto& c = info.children;
    auto kind = [&info](int id, const char* name) {
        info.id = id;
        info.name = name;
    };
    if (dynamic_cast<const ConstantNode*>(&n)) {
        kind(62, "Constant");
    } else if (const auto* s = dynamic_cast<const InterpolatedStringNode*>(&n)) {
        kind(21, "Quoted_String");
        for (const auto& part : s->parts)
            add(c, part.expr);
    } else if (dynamic_cast<const IdNode*>(&n)) {
        kind(3, "Id");
    } else if (const auto* v = dynamic_cast<const VarDeclNode*>(&n)) {
        if (v->isGlobal) {
            kind(61, "Global_Decl");
        } else if (v->isReference) {
            kind(52, "Reference");
        } else {
            kind(12, "Var_Decl");
        }
    } else if (dynamic_cast<const AttrDeclNode*>(&n)) {
        kind(44, "Attr_Decl");
    } else if (const auto* a = dynamic_cast<const VectorLitNode*>(&n)) {
        kind(29, "Inline_Array");
        for (const auto& e : a->elements)
            add(c, e);
    } else if (const auto* m = dynamic_cast<const MapLitNode*>(&n)) {
        kind(30, "Inline_Map");
        for (const auto& [k, v] : m->entries) {
            add(c, k);
            add(c, v);
        }
    } else if (const auto* r = dynamic_cast<const RangeLitNode*>(&n)) {
        kind(38, "Inline_Range");
        add(c, r->from);
        add(c, r->to);
    } else if (const auto* f = dynamic_cast<const CallNode*>(&n)) {
        kind(7, "Fun_Call");
        add(c, f->callee);
        for (const auto& e : f->args)
            add(c, e);
    } else if (const auto* d = dynamic_cast<const MethodNode*>(&n)) {
        kind(20, "Dot_Access");
        add(c, d->object);
        for (const auto& e : d->args)
            add(c, e);
    } else if (const auto* i = dynamic_cast<const IndexNode*>(&n)) {
        kind(19, "Array_Call");
        add(c, i->object);
        add(c, i->index);
    } else if (const auto* p = dynamic_cast<const PrefixNode*>(&n)) {
        kind(33, "Prefix");
        add(c, p->operand);
    } else if (const auto* b = dynamic_cast<const BinaryNode*>(&n)) {
        kind(59, "Binary");
        add(c, b->lhs);
        add(c, b->rhs);
    } else if (const auto* l = dynamic_cast<const LogicalNode*>(&n)) {
        // One node class covers both operators, split by isAnd.
        l->isAnd ? kind(50, "Logical_And") : kind(51, "Logical_Or");
        add(c, l->lhs);
        add(c, l->rhs);
    } else if (const auto* t = dynamic_cast<const TernaryNode*>(&n)) {
        kind(56, "Ternary_Cond");
        add(c, t->cond);
        add(c, t->whenTrue);
        add(c, t->whenFalse);
    } else if (const auto* e = dynamic_cast<const AssignNode*>(&n)) {
        kind(11, "Equation");
        add(c, e->lhs);
        add(c, e->rhs);
    } else if (const auto* la = dynamic_cast<const LambdaNode*>(&n)) {
        kind(23, "Lambda");
        add(c, la->body);
    } else if (const auto* df = dynamic_cast<const DefNode*>(&n)) {
        // A def with a class name is reported as a Method; its guard and body are its only
        // children, and parameters are not listed.
        df->className.empty() ? kind(25, "Def") : kind(43, "Method");
        add(c, df->guard);
        add(c, df->body);
    } else if (const auto* cl = dynamic_cast<const ClassNode*>(&n)) {
        kind(58, "Class");
        for (const auto& member : cl->members)
            add(c, member);
    } else if (const auto* bl = dynamic_cast<const BlockNode*>(&n)) {
        kind(24, "Block");
        for (const auto& s : bl->statements)
            add(c, s);
    } else if (const auto* fi = dynamic_cast<const FileNode*>(&n)) {
        kind(32, "File");
        for (const auto& s : fi->statements)
            add(c, s);
    } else if (const auto* in = dynamic_cast<const IfNode*>(&n)) {
        kind(27, "If");
        add(c, in->cond);
        add(c, in->then);
        add(c, in->otherwise);
    } else if (const auto* w = dynamic_cast<const WhileNode*>(&n)) {
        kind(26, "While");
        add(c, w->cond);
        add(c, w->body);
    } else if (const auto* fo = dynamic_cast<const ForNode*>(&n)) {
        kind(28, "For");
        add(c, fo->init);
        add(c, fo->cond);
        add(c, fo->step);
        add(c, fo->body);
    } else if (const auto* sw = dynamic_cast<const SwitchNode*>(&n)) {
        kind(53, "Switch");
        add(c, sw->subject);
        for (const auto& cs : sw->cases) {
            add(c, cs.value);
            add(c, cs.body);
        }
    } else if (dynamic_cast<const BreakNode*>(&n)) {
        kind(34, "Break");
    } else if (dynamic_cast<const ContinueNode*>(&n)) {
        kind(35, "Continue");
    } else if (const auto* re = dynamic_cast<const ReturnNode*>(&n)) {
        kind(31, "Return");
        add(c, re->value);
    } else if (const auto* tr = dynamic_cast<const TryNode*>(&n)) {
        kind(40, "Try");
        add(c, tr->body);
        // A try's children are its body, then each catch's guard and body in turn, then its
        // finally block.
        for (const auto& ca : tr->catches) {
            add(c, ca.guard);
            add(c, ca.body);
        }
        add(c, tr->finally);
    }
    return info;
}

FilePosition positionAt(const Program& p, std::size_t offset) {
    FilePosition pos{1, 1};
    const std::size_t end = std::min(offset, p.source.size());
    memory::work(end);
    for (std::size_t i = 0; i < end; ++i) {
        if (p.source[i] == '\n') {
            ++pos.line;
            pos.column = 1;
        } else {
            ++pos.column;
        }
    }
    return pos;
}

// The tree as indented lines, walked without recursion; the text is checked
// against the memory budget as it grows (each line repeats its node's
// source, so a deep tree makes a long text).
std::string treeText(const Node& root) {
    std::string out;
    // Children are pushed in reverse, so the stack pops them first to last and each subtree is
    // printed before its next sibling, as a recursive walk would do.
    std::vector<std::pair<const Node*, std::size_t>> pending{{&root, 0}};
    while (!pending.empty()) {
        const auto [n, depth] = pending.back();
        pending.pop_back();
        const NodeInfo info = inspect(*n);
        const std::string text = n->text();
        // Each line reads like "(Binary) a + b : 1, 3", indented two spaces per depth level.
        const std::string line = "(" + std::string(info.name) + ") " + text + " : " +
                                 std::to_string(n->line) + ", " + std::to_string(n->column) + "\n";
        const std::size_t indent = 2 * depth;
        // Checked before the append, so a text over the budget fails before it is built.
        memory::require(out.size() + indent + line.size());
        memory::work(indent + line.size());
        out.append(indent, ' ');
        out += line;
        for (auto child = info.children.rbegin(); child != info.children.rend(); ++child)
            pending.emplace_back(*child, depth + 1);
    }
    return out;
}

// The parse tree behind a function defined in script, if any.
const ScriptFunction* scriptBody(const Function& f) {
    // A constructor exposes its script definition as its first contained function; any other kind
    // of function, or a constructor whose first inner function is not script, has no tree.
    if (f.kind() == Function::Kind::Script)
        return static_cast<const ScriptFunction*>(&f);
    if (f.kind() == Function::Kind::Constructor) {
        const std::vector<FunctionPtr> inner = f.contained();
        if (!inner.empty() && inner.front()->kind() == Function::Kind::Script)
            return static_cast<const ScriptFunction*>(inner.front().get());
    }
    return nullptr;
}

}  // namespace

void installAstLibrary(Lib& lib) {
    Interp& in = lib.in;
    // These types are registered first because lib.of needs them to build the parameter specs
    // below.
    const TypeDesc* nodeType = hostValueType<AstNodeRef>(in, "AST_Node");
    const TypeDesc* positionType = hostValueType<FilePosition>(in, "File_Position");
    const TypeDesc* parserType = hostValueType<ParserState>(in, "ChaiScript_Parser");
    const ParamSpec node = lib.of(nodeType);
    const ParamSpec position = lib.of(positionType);
    const ParamSpec parser = lib.of(parserType);
    const ParamSpec integer = lib.of(in.types.numberType(NumKind::Int));
    auto nodeValue = [nodeType](std::shared_ptr<const Program> program, const Node* n) {
        return owned(nodeType, AstNodeRef{std::move(program), n});
    };

    // Trees parsed here are named "PARSE", which filename() later reports.
    lib.add("parse", {lib.str}, [nodeValue](Interp& in, const Args& a) {
        std::shared_ptr<const Program> p = parseProgram(in.names, str(a[0]), "PARSE");
        return nodeValue(p, p->root.get());
    });
    lib.add("parse", {lib.str, lib.boolean}, [nodeValue](Interp& in, const Args& a) {
        std::shared_ptr<const Program> p = parseProgram(in.names, str(a[0]), "PARSE");
        // When the flag is true, the whole tree is printed through the interpreter's output before
        // the root is returned.
        if (a[1].get<bool>())
            in.output(treeText(*p->root));
        return nodeValue(p, p->root.get());
    });
    lib.add("ChaiScript_Parser", {},
            [parserType](Interp&, const Args&) { return owned(parserType, ParserState{}); });
    lib.add("parse", {parser, lib.str, lib.str}, [](Interp& in, const Args& a) {
        // Stores the program on the parser for ast() to return later; true is returned whenever
        // parseProgram returns.
        hostOf<ParserState>(a[0]).last = parseProgram(in.names, str(a[1]), str(a[2]));
        return Value::boolean(true);
    });
    lib.add("ast", {parser}, [nodeValue](Interp&, const Args& a) {
        const std::shared_ptr<const Program>& p = hostOf<ParserState>(a[0]).last;
        if (!p)
            throw std::runtime_error("Nothing has been parsed yet");
        return nodeValue(p, p->root.get());
    });

    // Like eval of a text: its errors reach the script as eval_error values.
    lib.add("eval", {node}, [](Interp& in, const Args& a) {
        const AstNodeRef ref = hostOf<AstNodeRef>(a[0]);
        try {
            Value result = ref.node->eval(in);
            // A return statement inside the evaluated tree only sets the flow state; it is cleared
            // here and its value taken, so the flow state does not stay set after eval returns.
            if (in.flow == Flow::Return) {
                in.flow = Flow::Normal;
                result = std::move(in.returnValue);
                in.returnValue = Value();
            }
            return result;
        } catch (const LimitError&) {
            throw;
        } catch (const EvalError& e) {
            throw ThrownValue(in.evalErrorValue(e));
        }
    });

    lib.add("text", {node},
            [](Interp&, const Args& a) { return freshOf(hostOf<AstNodeRef>(a[0]).node->text()); });
    lib.add("identifier", {node}, [](Interp&, const Args& a) {
        // The id is the one inspect assigns, 0 for unrecognized nodes.
        return fresh(Value::num(inspect(*hostOf<AstNodeRef>(a[0]).node).id));
    });
    lib.add("filename", {node}, [](Interp&, const Args& a) {
        return freshOf(std::string(hostOf<AstNodeRef>(a[0]).program->fileName));
    });
    lib.add("start", {node}, [positionType](Interp&, const Args& a) {
        const Node& n = *hostOf<AstNodeRef>(a[0]).node;
        // start comes from the node's stored line and column, while end is computed from the
        // node's end offset in the source.
        return owned(positionType, FilePosition{n.line, n.column});
    });
    lib.add("end", {node}, [positionType](Interp&, const Args& a) {
        const AstNodeRef& ref = hostOf<AstNodeRef>(a[0]);
        return owned(positionType, positionAt(*ref.program, ref.node->end));
    });
    lib.add("children", {node}, [nodeValue](Interp&, const Args& a) {
        const AstNodeRef& ref = hostOf<AstNodeRef>(a[0]);
        VectorData out;
        // Each child handle shares the parent's program, so children stay usable after the parent
        // handle is gone.
        for (const Node* child : inspect(*ref.node).children)
            out.push_back(nodeValue(ref.program, child));
        return freshOf(std::move(out));
    });
    lib.add("to_string", {node}, [](Interp&, const Args& a) {
        return freshOf(treeText(*hostOf<AstNodeRef>(a[0]).node));
    });

    lib.add("File_Position", {},
            [positionType](Interp&, const Args&) { return owned(positionType, FilePosition{}); });
    lib.add("File_Position", {integer, integer}, [positionType](Interp&, const Args& a) {
        return owned(positionType,
                     FilePosition{a[0].get<Number>().as<int>(), a[1].get<Number>().as<int>()});
    });
    lib.add("line", {position}, [](Interp&, const Args& a) {
        return fresh(Value::num(hostOf<FilePosition>(a[0]).line));
    });
    lib.add("column", {position}, [](Interp&, const Args& a) {
        return fresh(Value::num(hostOf<FilePosition>(a[0]).column));
    });

    lib.add("has_parse_tree", {lib.fn}, [](Interp&, const Args& a) {
        return Value::boolean(scriptBody(*a[0].get<FunctionPtr>()) != nullptr);
    });
    lib.add("get_parse_tree", {lib.fn}, [nodeValue](Interp&, const Args& a) {
        const ScriptFunction* f = scriptBody(*a[0].get<FunctionPtr>());
        if (!f)
            throw std::runtime_error("Function does not have a parse tree");
        // Returns the function's body, not the def node around it, and the handle keeps the
        // defining program alive.
        return nodeValue(f->definition().program, f->definition().body);
    });

    const ParamSpec evalError = lib.of(in.types.find("eval_error"));
    lib.add("call_stack", {evalError}, [nodeValue](Interp&, const Args& a) {
        VectorData out;
        // An exception without an evalError gives an empty vector; frames that lack a program or a
        // node are skipped.
        if (const auto& e = a[0].get<ExceptionData>().evalError) {
            for (const EvalError::Frame& f : e->callStack()) {
                if (f.program && f.node)
                    out.push_back(nodeValue(f.program, f.node));
            }
        }
        return freshOf(std::move(out));
    });
}

}  // namespace vnx::script
