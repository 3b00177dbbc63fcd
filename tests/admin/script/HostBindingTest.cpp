// The embedding interface as the administration dialog uses it: host
// functions with overloads, host types with direct base/derived pairs, null
// pointers, exceptions in both directions, callbacks by name and re-entrant
// calls. The classes below stand in for the toolkit's controls.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ScriptOutcome.h"
#include "admin/script/Engine.h"

namespace {

using namespace vnx::script;
using scripttest::outcome;

// Enable reports whether the state changed, not the new state. For example, on a fresh control
// (enabled true), Enable(false) returns true and Enable(false) again returns false. The tests that
// expect "bool true" from Enable rely on this.
struct WindowBase {
    virtual ~WindowBase() = default;
    bool enabled = true;
    bool Enable(bool e) {
        const bool changed = e != enabled;
        enabled = e;
        return changed;
    }
};
// Window adds nothing, but it is a separate type, so the engine can reach WindowBase from it only
// through its own registered pair.
struct Window : WindowBase {};
// IsChecked is declared here and not on CheckBox. A call on a CheckBox therefore needs the
// CheckBoxBase/CheckBox pair, and a call on a wxWindow needs the Window/CheckBoxBase pair.
struct CheckBoxBase : Window {
    bool checked = false;
    bool IsChecked() const { return checked; }
};
// SetValue exists only on CheckBox. A wxWindow argument would have to pass two registered pairs to
// reach it, which dispatch refuses.
struct CheckBox : CheckBoxBase {
    void SetValue(bool v) { checked = v; }
};
// Button has no base pair registered in the fixture, so a wxButton never converts to Window or
// WindowBase.
struct Button : Window {};
// Choice::SetSelection returns nothing while Book::SetSelection returns an int. Scripts can tell
// the two overloads apart by the results "void" and "int 0".
struct Choice : Window {
    int selection = -1;
    void SetSelection(int n) { selection = n; }
};
// SetSelection returns the page held before the call. The first call on a fresh Book therefore
// returns 0, since page starts at 0.
struct Book : Window {
    std::size_t page = 0;
    int SetSelection(std::size_t n) {
        const int old = static_cast<int>(page);
        page = n;
        return old;
    }
};
// A host value type, like the toolkit's own string class.
struct Text {
    // Carries the text as UTF-8 bytes. Scripts can only build it with wxString and read it with
    // StdString.
    std::string utf8;
};

// Derives from std::runtime_error, so a script catch clause for runtime_error matches it. The host
// still sees the exact HostFailure type when the script lets it escape.
struct HostFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The administration controller's side: controls found by name and a few
// services bound to this object.
class Controller {
public:
    // Each control is stored as a Window owned by the map. The Button is created even though no
    // script conversion exists for it.
    Controller() {
        controls_["check"] = std::make_unique<CheckBox>();
        controls_["button"] = std::make_unique<Button>();
        controls_["choice"] = std::make_unique<Choice>();
        controls_["book"] = std::make_unique<Book>();
    }

    // Returns the raw pointer with static type Window*, so scripts see "wxWindow" whatever the
    // real control is. An unknown name gives null.
    Window* GetControl(const std::string& name) {
        auto it = controls_.find(name);
        return it == controls_.end() ? nullptr : it->second.get();
    }
    // dynamic_cast yields null both for an unknown name and for a control of another type. For
    // example, typed<Book>("check") is null.
    template <typename T>
    T* typed(const std::string& name) {
        return dynamic_cast<T*>(GetControl(name));
    }
    // Joins the fields with "|". The shorter overloads fill the missing fields with empty strings,
    // so RemoteExec1("a") records "a||".
    void RemoteExec3(const std::string& c, const std::string& cb, const std::string& d) {
        requests.push_back(c + "|" + cb + "|" + d);
    }
    void RemoteExec2(const std::string& c, const std::string& cb) { RemoteExec3(c, cb, ""); }
    void RemoteExec1(const std::string& c) { RemoteExec3(c, "", ""); }
    // The only overload takes no arguments, so calling it with one argument yields an arity
    // mismatch rather than a general dispatch error.
    std::string GetClientVersion() const { return "3.1.20.1"; }

    // Kept in call order so tests can compare the exact sequence of requests.
    std::vector<std::string> requests;

private:
    std::map<std::string, std::unique_ptr<Window>> controls_;
};

// controller is declared before engine, so the engine is destroyed first. Its bound member
// pointers and the lambdas capturing this are never used after the controller is gone.
class HostBinding : public ::testing::Test {
protected:
    HostBinding() {
        // Discards printed text, so tests depend only on evaluation results.
        engine.setOutput([](const std::string&) {});
        // Pairs link only adjacent classes: WindowBase/Window, Window/CheckBoxBase,
        // CheckBoxBase/CheckBox. There is no WindowBase/CheckBox pair and none for Button, which
        // is why conversions that need two or more pairs are refused below.
        engine.addBaseClass<WindowBase, Window>();
        engine.addBaseClass<Window, CheckBoxBase>();
        engine.addBaseClass<CheckBoxBase, CheckBox>();
        engine.addBaseClass<Window, Choice>();
        engine.addBaseClass<Window, Book>();
        // These names are what type_name() returns and what dispatch errors print in their
        // parameter lists.
        engine.addType<WindowBase>("wxWindowBase");
        engine.addType<Window>("wxWindow");
        engine.addType<CheckBoxBase>("wxCheckBoxBase");
        engine.addType<CheckBox>("wxCheckBox");
        engine.addType<Button>("wxButton");
        engine.addType<Choice>("wxChoice");
        engine.addType<Book>("wxBookCtrlBase");
        engine.addType<Text>("wxString");

        // Bound to this fixture's controller, so the script call needs no object argument.
        engine.add("GetControl", &Controller::GetControl, &controller);
        // Returning CheckBox* gives the result the script type wxCheckBox. Missing or mismatched
        // names give a null of that type.
        engine.add("CheckBox",
                   [this](const std::string& n) { return controller.typed<CheckBox>(n); });
        engine.add("Button", [this](const std::string& n) { return controller.typed<Button>(n); });
        engine.add("Choice", [this](const std::string& n) { return controller.typed<Choice>(n); });
        engine.add("Book", [this](const std::string& n) { return controller.typed<Book>(n); });
        // Three overloads share one name, and dispatch picks the one whose parameter count matches
        // the call.
        engine.add("RemoteExec", &Controller::RemoteExec3, &controller);
        engine.add("RemoteExec", &Controller::RemoteExec2, &controller);
        engine.add("RemoteExec", &Controller::RemoteExec1, &controller);
        engine.add("GetClientVersion", &Controller::GetClientVersion, &controller);
        // Goes through long before size_t, so -1 wraps to 2^64-1, 18446744073709551615 with the
        // 64-bit size_t the test expects.
        engine.add("SizeT", [](int i) { return static_cast<std::size_t>(static_cast<long>(i)); });
        // Only start is checked: start equal to the size is allowed and yields "". count is cast
        // to size_t, so -1 becomes huge and substr clamps to the end: ("abc", 1, -1) gives "bc". A
        // start past the size throws out_of_range with the same text std::string uses.
        engine.add("SubStr", [](const std::string& s, int start, int count) {
            const auto pos = static_cast<std::size_t>(start);
            if (pos > s.size())
                throw std::out_of_range("basic_string::substr");
            return s.substr(pos, static_cast<std::size_t>(count));
        });
        // The two conversions between std::string and Text. Text gets no operators or to_string,
        // so scripts must pass through these.
        engine.add("wxString", [](const std::string& s) { return Text{s}; });
        engine.add("StdString", [](const Text& t) { return t.utf8; });
        // The declared int result only gives the lambda a return type, because the body always
        // throws.
        engine.add("Fail", []() -> int { throw HostFailure("host failed"); });

        // Registered twice. As IsChecked it takes a CheckBoxBase, reachable from wxWindow by one
        // pair. addMethod<CheckBox> registers IsTicked with CheckBox as the object type, so only a
        // wxCheckBox argument is accepted.
        engine.add("IsChecked", &CheckBoxBase::IsChecked);
        engine.addMethod<CheckBox>("IsTicked", &CheckBoxBase::IsChecked);
        // Takes a WindowBase. Only a wxWindow is one pair away, so wxCheckBox (three pairs) and
        // wxButton (no pair) are refused.
        engine.add("Enable", &WindowBase::Enable);
        engine.add("SetValue", &CheckBox::SetValue);
        // This SetValue overload is chosen by its Choice and Text parameters. It stores the byte
        // length of the text as the selection, so "four" selects 4.
        engine.add("SetValue", [](Choice& c, const Text& t) {
            c.SetSelection(static_cast<int>(t.utf8.size()));
        });
        // Both SetSelection overloads take two arguments, so only the object type separates them.
        engine.add("SetSelection", &Choice::SetSelection);
        engine.add("SetSelection", &Book::SetSelection);
    }

    // Converts each evaluation into the one-line text the expectations compare, such as "int 0" or
    // "error ...".
    std::string run(const std::string& code) { return outcome(engine, code); }

    Controller controller;
    Engine engine;
};

// Overloaded names report a generic dispatch error on a bad count. A single registration reports
// an arity mismatch.
TEST_F(HostBinding, OverloadsByArity) {
    // The script's value is that of the last call, which returns void.
    EXPECT_EQ(run(R"(RemoteExec("a"); RemoteExec("b", "cb"); RemoteExec("c", "cb", "d"))"), "void");
    EXPECT_EQ(controller.requests, (std::vector<std::string>{"a||", "b|cb|", "c|cb|d"}));
    EXPECT_EQ(
        run(R"(RemoteExec("a", "b", "c", "d"))"),
        R"(error Error: "Error with function dispatch with function 'RemoteExec'" With parameters: (const string, const string, const string, const string) )");
    EXPECT_EQ(run("GetClientVersion()"), "string 3.1.20.1");
    EXPECT_EQ(
        run("GetClientVersion(1)"),
        R"(error Error: "Function dispatch arity mismatch with function 'GetClientVersion'" )");
}

// Overloads are chosen by the real object type. Numeric arguments convert between integer types,
// but a string never converts to int.
TEST_F(HostBinding, OverloadsByTypeAndNumericConversion) {
    EXPECT_EQ(run(R"(SetSelection(Book("book"), 3))"), "int 0");
    EXPECT_EQ(controller.typed<Book>("book")->page, 3u);
    EXPECT_EQ(run(R"(SetSelection(Choice("choice"), 2))"), "void");
    EXPECT_EQ(controller.typed<Choice>("choice")->selection, 2);
    // SizeT of -1 wraps to the largest size_t.
    EXPECT_EQ(run("SizeT(-1)"), "size_t 18446744073709551615");
    EXPECT_EQ(run(R"(SubStr("abc", 1, -1))"), "string bc");
    EXPECT_EQ(run(R"(SubStr("abc", 1, 10))"), "string bc");
    EXPECT_EQ(run(R"(SubStr("abc", 3, 1))"), "string ");
    // The unsigned literal 1u is converted to the int parameter.
    EXPECT_EQ(run(R"(SubStr("abc", 1u, 1))"), "string b");
    EXPECT_EQ(
        run(R"(SubStr("abc", "1", 1))"),
        R"(error Error: "Error calling function 'SubStr'" With parameters: (const string, const string, const int) )");
}

// Script values keep the static type the host returned, and conversion crosses at most one
// registered pair. A down-cast along that pair is checked against the real object.
TEST_F(HostBinding, RegisteredBasePairsConvertOneStepOnly) {
    EXPECT_EQ(run(R"(GetControl("check").type_name())"), "string wxWindow");
    EXPECT_EQ(run(R"(CheckBox("check").type_name())"), "string wxCheckBox");
    EXPECT_EQ(run(R"(SetValue(CheckBox("check"), true); IsChecked(GetControl("check")))"),
              "bool true");
    EXPECT_EQ(run(R"(GetControl("check").IsChecked())"), "bool true");
    // Returns true because the check box goes from enabled to disabled. The next line confirms the
    // host object changed.
    EXPECT_EQ(run(R"(Enable(GetControl("check"), false))"), "bool true");
    EXPECT_FALSE(controller.GetControl("check")->enabled);
    // Enable(true) changes the state back, so it also reports true.
    EXPECT_EQ(run(R"(GetControl("check").Enable(true))"), "bool true");
    EXPECT_EQ(
        run(R"(Enable(CheckBox("check"), true))"),
        R"(error Error: "Error calling function 'Enable'" With parameters: (wxCheckBox, const bool) )");
    EXPECT_EQ(
        run(R"(Enable(Button("button"), true))"),
        R"(error Error: "Error calling function 'Enable'" With parameters: (wxButton, const bool) )");
    EXPECT_EQ(
        run(R"(SetValue(GetControl("check"), true))"),
        R"(error Error: "Error with function dispatch with function 'SetValue'" With parameters: (wxWindow, const bool) )");
    // A down-cast is checked against the real object.
    EXPECT_EQ(run(R"(IsChecked(GetControl("button")))"),
              R"(error Error: "Error calling function 'IsChecked'" With parameters: (wxWindow) )");
    // The script function declares wxWindow, which the GetControl result already is, so no
    // conversion and no check on the Button take place.
    EXPECT_EQ(run(R"(def f(wxWindow w) { "window" }; f(GetControl("button")))"), "string window");
    // An inherited member offered on the derived class takes that class.
    EXPECT_EQ(run(R"(IsTicked(CheckBox("check")))"), "bool true");
    EXPECT_EQ(run(R"(IsTicked(GetControl("check")))"),
              R"(error Error: "Error calling function 'IsTicked'" With parameters: (wxWindow) )");
    // A script parameter typed wxCheckBoxBase down-converts a wxWindow across the single
    // Window/CheckBoxBase pair.
    EXPECT_EQ(run(R"(def g(wxCheckBoxBase c) { c.IsChecked() }; g(GetControl("check")))"),
              "bool true");
}

// A null is refused before any host function runs, whether it comes through a down-cast, a typed
// getter or a member call.
TEST_F(HostBinding, NullPointersReachNoHostCode) {
    EXPECT_EQ(run(R"(GetControl("missing").is_var_null())"), "bool true");
    EXPECT_EQ(run(R"(GetControl("check").is_var_null())"), "bool false");
    EXPECT_EQ(run(R"(IsChecked(GetControl("missing")))"),
              R"(error Error: "Error calling function 'IsChecked'" With parameters: (wxWindow) )");
    EXPECT_EQ(
        run(R"(Enable(CheckBox("missing"), true))"),
        R"(error Error: "Error calling function 'Enable'" With parameters: (wxCheckBox, const bool) )");
    EXPECT_EQ(
        run(R"(GetControl("missing").Enable(false))"),
        R"(error Error: "Error with function dispatch for function 'Enable'" With parameters: (wxWindow).(const bool) )");
    // A fresh fixture starts enabled, so this shows the call on the missing control changed
    // nothing.
    EXPECT_TRUE(controller.GetControl("check")->enabled);
}

// wxString values are opaque to the script: no string operators and no to_string. They can still
// be copied between variables and passed back to host functions.
TEST_F(HostBinding, OpaqueHostValues) {
    EXPECT_EQ(run(R"(StdString(wxString("hé")))"), "string hé");
    EXPECT_EQ(run(R"(wxString("x").type_name())"), "string wxString");
    EXPECT_EQ(
        run(R"("a" + wxString("b"))"),
        R"(error Error: "Can not find appropriate '+' operator." With parameters: (const string, wxString) )");
    EXPECT_EQ(
        run(R"(to_string(wxString("b")))"),
        R"(error Error: "Error with function dispatch with function 'to_string'" With parameters: (wxString) )");
    EXPECT_EQ(run(R"(var a = wxString("x"); var b = a; StdString(b))"), "string x");
    // "four" has four bytes, so the Choice overload of SetValue sets selection 4.
    EXPECT_EQ(run(R"(SetValue(Choice("choice"), wxString("four")))"), "void");
    EXPECT_EQ(controller.typed<Choice>("choice")->selection, 4);
    // engine.cast extracts the host Text from the value that eval returns.
    EXPECT_EQ(engine.cast<Text>(engine.eval(R"(wxString("v"))")).utf8, "v");
}

// A host exception matches a script catch clause for its standard base type. When the script does
// not catch it, the host receives the original exception object type.
TEST_F(HostBinding, HostExceptionsPassThroughUnchanged) {
    EXPECT_EQ(run(R"(try { SubStr("abc", 4, 1) } catch (out_of_range e) { e.what() })"),
              "string basic_string::substr");
    EXPECT_EQ(run(R"(try { Fail() } catch (runtime_error e) { e.what() })"), "string host failed");
    // Without a script catch clause, eval lets HostFailure itself propagate to the host.
    EXPECT_THROW(engine.eval("Fail()"), HostFailure);
    try {
        engine.eval(R"(SubStr("abc", 4, 1))");
        FAIL() << "nothing thrown";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "basic_string::substr");
    }
    // Rethrown from a catch clause that did not match, still the same type.
    EXPECT_THROW(engine.eval("try { Fail() } catch (int e) { 1 }"), HostFailure);
}

// A script throw reaches the host as ThrownValue, whose value() holds the boxed thrown object.
TEST_F(HostBinding, ScriptThrowsReachTheHostAsValues) {
    try {
        engine.eval("throw(5)");
        FAIL() << "nothing thrown";
    } catch (const ThrownValue& t) {
        // The thrown 5 unboxes as int.
        EXPECT_EQ(engine.cast<int>(t.value()), 5);
    }
    try {
        engine.eval(R"(throw(runtime_error("bad")))");
        FAIL() << "nothing thrown";
    } catch (const ThrownValue& t) {
        // A thrown runtime_error reports "runtime_error" both as its type name and as its
        // description.
        EXPECT_EQ(engine.typeName(t.value()), "runtime_error");
        EXPECT_EQ(engine.describe(t.value()), "runtime_error");
    }
}

// engine.call takes the callable as source text and evaluates it before calling. This differs from
// callNamed in the shapes fixture.
TEST_F(HostBinding, CallbacksByName) {
    engine.eval(R"(
        global log = ""
        def buttonClicked(name) { log += "button " + name + ";" }
        def choiceSelected(name, text) { log += name + "=" + text + ";" }
        def checkClicked(name, checked) : checked { log += name + " on;" }
    )");
    engine.call("buttonClicked", std::string("ok"));
    // engine.function wraps the evaluated function object as a host callable with two string
    // parameters.
    engine.function<std::string, std::string>(engine.eval("choiceSelected"))("mode", "fast");
    engine.call("checkClicked", std::string("box"), true);
    EXPECT_EQ(engine.cast<std::string>(engine.eval("log")), "button ok;mode=fast;box on;");

    try {
        engine.call("nosuch", std::string("x"));
        FAIL() << "nothing thrown";
    } catch (const EvalError& e) {
        EXPECT_STREQ(e.what(), R"(Error: "Can not find object: nosuch" )");
    }
    // A call with fewer arguments than the script function takes reaches the host as BadBoxedCast,
    // not as an EvalError.
    EXPECT_THROW(engine.call("choiceSelected", std::string("only one")), BadBoxedCast);
    try {
        // A false argument fails the guard, which surfaces as a DispatchError with a bare message.
        engine.call("checkClicked", std::string("box"), false);
        FAIL() << "nothing thrown";
    } catch (const DispatchError& e) {
        EXPECT_STREQ(e.what(), "Error with function dispatch");
    }
    // A callable can also be any expression, a lambda for instance.
    EXPECT_EQ(engine.cast<int>(engine.call("fun(s) { s.size() }", std::string("four"))), 4);
    // Errors inside the called function keep their own text.
    engine.eval("def broken(s) { missing }");
    try {
        engine.call("broken", std::string("x"));
        FAIL() << "nothing thrown";
    } catch (const EvalError& e) {
        EXPECT_STREQ(e.what(), R"(Error: "Can not find object: missing" )");
    }
}

// A host function that calls back into the engine during a script call must leave the outer call's
// locals and the shared globals consistent.
TEST_F(HostBinding, ReentrantCallsKeepTheOuterCallIntact) {
    // A modal dialog dispatching a click while the script's call is running.
    engine.add("Modal", [this]() {
        engine.call("onClick", std::string("x"));
        engine.eval("log += \"top;\"");
    });
    EXPECT_EQ(run(R"(
        global log = ""
        def onClick(name) { var local = "inner"; log += name + ":" + local + ";" }
        def runDialog() {
          var local = "outer"
          for (var i = 0; i < 2; ++i) { Modal() }
          log += local
        }
        runDialog()
        log
    )"),
              "string x:inner;top;x:inner;top;outer");
}

// Limits apply to each eval or call separately for steps, but nested host re-entry counts toward
// one shared call depth.
TEST_F(HostBinding, ReentrantCallsHaveTheirOwnBudgetButShareTheDepthLimit) {
    Limits limits;
    limits.maxSteps = 2000;
    limits.maxCallDepth = 40;
    engine.setLimits(limits);
    // Each nested call may use most of the budget; together they use more.
    engine.add("Nested", [this]() { engine.eval("{ var n = 0; while (n < 600) { ++n } }"); });
    EXPECT_EQ(run("Nested(); Nested(); Nested(); 1"), "int 1");
    // Deeper re-enters the engine through engine.call, so script and host frames alternate and
    // each script call adds depth.
    engine.add("Deeper", [this](int n) { return engine.cast<int>(engine.call("down", n)); });
    EXPECT_EQ(run("def down(n) { if (n == 0) { 0 } else { Deeper(n - 1) + 1 } }; down(10)"),
              "int 10");
    // down(100) needs about 100 nested script calls, well past the depth limit of 40.
    EXPECT_EQ(run("down(100)"), R"(error Error: "Call depth limit of 40 exceeded" )");
}

// Shapes of the toolkit the administration table relies on: a control with
// several bases (pointer adjustment across each registered pair), a
// script-owned object released by a function that ignores null, and
// callbacks named from outside.
struct Control : Window {};
// A second polymorphic base of ComboBox, stored at its own offset inside the object. Append
// returns the zero-based index of the new item.
struct ItemContainer {
    virtual ~ItemContainer() = default;
    std::vector<std::string> items;
    int Append(const Text& t) {
        items.push_back(t.utf8);
        return static_cast<int>(items.size()) - 1;
    }
};
// A third polymorphic base, again at its own offset within ComboBox.
struct TextEntry {
    virtual ~TextEntry() = default;
    std::string value;
    void SetValue(const Text& t) { value = t.utf8; }
};
// With three polymorphic bases, a ComboBox* converted to ItemContainer* or TextEntry* needs an
// address adjustment. Each base therefore has its own registered pair.
struct ComboBox : Control, ItemContainer, TextEntry {
    void Clear() { items.clear(); }
};
// Counts its destruction through gone, which must outlive every Tokenizer. The fixture points it
// at its destroyed field.
struct Tokenizer {
    explicit Tokenizer(std::string text, int* released) : tokens{std::move(text)}, gone(released) {}
    ~Tokenizer() { ++*gone; }
    std::vector<std::string> tokens;
    int* gone;
    // True until the tokens are cleared, which is all DeleteStringTokenizer does.
    bool HasMoreTokens() const { return !tokens.empty(); }
};

// engine is declared last, so it is destroyed first. Tokenizers it still owns then increment
// destroyed while that field is still alive.
class HostBindingShapes : public ::testing::Test {
protected:
    HostBindingShapes() {
        engine.setOutput([](const std::string&) {});
        // Window is paired with ComboBox directly, not through Control, and Control gets no script
        // name.
        engine.addBaseClass<Window, ComboBox>();
        engine.addBaseClass<Control, ComboBox>();
        engine.addBaseClass<ItemContainer, ComboBox>();
        engine.addBaseClass<TextEntry, ComboBox>();
        engine.addType<Window>("wxWindow");
        engine.addType<Text>("wxString");
        engine.addType<ComboBox>("wxComboBox");
        engine.addType<ItemContainer>("wxItemContainer");
        engine.addType<TextEntry>("wxTextEntry");
        engine.addType<Tokenizer>("wxStringTokenizer");

        engine.add("wxString", [](const std::string& s) { return Text{s}; });
        // Returns Window*, so the result is typed wxWindow and reaching ItemContainer would take
        // two pairs.
        engine.add("GetControl", [this](const std::string& n) -> Window* {
            return n == "combo" ? &combo : nullptr;
        });
        engine.add("ComboBox",
                   [this](const std::string& n) { return n == "combo" ? &combo : nullptr; });
        // The result of Append is not handed to the script.
        engine.add("Append", [](ItemContainer& c, const Text& t) { c.Append(t); });
        engine.add("SetValue", &TextEntry::SetValue);
        engine.add("Clear", &ComboBox::Clear);
        // The script owns what this returns; releasing it only empties it.
        engine.add("StringTokenizer", [this](const std::string& text) {
            return std::make_unique<Tokenizer>(text, &destroyed);
        });
        engine.add("HasMoreTokens", &Tokenizer::HasMoreTokens);
        // Nullable lets a null reach the lambda, so it must check before use.
        engine.add("DeleteStringTokenizer", [this](Nullable<Tokenizer> t) {
            ++releaseCalls;
            if (t)
                t->tokens.clear();
        });
        // Records the pointer as received, null included.
        engine.add("Forget", [this](Nullable<ItemContainer> c) { forgotten = c.get(); });
    }

    std::string run(const std::string& code) { return outcome(engine, code); }

    ComboBox combo;
    int destroyed = 0;
    int releaseCalls = 0;
    // Starts non-null so that a recorded null is observable.
    ItemContainer* forgotten = &combo;
    Engine engine;
};

// Each call below reaches the right base part of combo, shown by the host fields changing.
TEST_F(HostBindingShapes, EachRegisteredBaseGetsItsOwnPartOfTheObject) {
    EXPECT_EQ(run(R"(var c = ComboBox("combo"); Append(c, wxString("a")); c.Append(wxString("b"));
                     SetValue(c, wxString("typed")); 1)"),
              "int 1");
    EXPECT_EQ(combo.items, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(combo.value, "typed");
    // One pair down from the window to the combo box; two pairs (down, then
    // up to another base) are not taken.
    EXPECT_EQ(run(R"(Clear(GetControl("combo")); 2)"), "int 2");
    EXPECT_TRUE(combo.items.empty());
    EXPECT_EQ(
        run(R"(Append(GetControl("combo"), wxString("c")))"),
        R"(error Error: "Error calling function 'Append'" With parameters: (wxWindow, wxString) )");
    // A null window is refused before Clear runs, leaving items untouched.
    EXPECT_EQ(run(R"(Clear(GetControl("none")))"),
              R"(error Error: "Error calling function 'Clear'" With parameters: (wxWindow) )");
    EXPECT_TRUE(combo.items.empty());
}

// Top-level script variables persist between runs on the same engine, so the second run still sees
// t and same.
TEST_F(HostBindingShapes, ScriptOwnedObjectsLiveAsLongAsTheScriptHoldsThem) {
    EXPECT_EQ(run(R"(var t = StringTokenizer("a"); var same = t; HasMoreTokens(t))"), "bool true");
    // t and same refer to one object, so clearing through t empties same. Nothing is destroyed.
    EXPECT_EQ(run("DeleteStringTokenizer(t); HasMoreTokens(same)"), "bool false");
    EXPECT_EQ(run("t.is_var_reference()"), "bool true");
    // t is still held by the script, so its Tokenizer is alive.
    EXPECT_EQ(destroyed, 0);
    // u goes out of scope at the end of the block, which destroys its Tokenizer and increments
    // destroyed to 1.
    EXPECT_EQ(run(R"({ var u = StringTokenizer("b"); HasMoreTokens(u) })"), "bool true");
    EXPECT_EQ(destroyed, 1);
}

// Only Nullable parameters accept null. A raw pointer parameter does not, and a value of another
// type is refused before the lambda runs.
TEST_F(HostBindingShapes, NullableParametersReceiveNull) {
    engine.add("NoTokenizer", []() -> Tokenizer* { return nullptr; });
    EXPECT_EQ(run("DeleteStringTokenizer(NoTokenizer()); 1"), "int 1");
    EXPECT_EQ(releaseCalls, 1);
    // A plain pointer parameter still refuses null; other types are refused.
    EXPECT_EQ(
        run("HasMoreTokens(NoTokenizer())"),
        R"(error Error: "Error calling function 'HasMoreTokens'" With parameters: (wxStringTokenizer) )");
    EXPECT_EQ(
        run("DeleteStringTokenizer(5)"),
        R"(error Error: "Error calling function 'DeleteStringTokenizer'" With parameters: (const int) )");
    // The refused call with 5 did not run the lambda, so the count stays at 1.
    EXPECT_EQ(releaseCalls, 1);
    // Null crosses a registered base pair as null.
    EXPECT_EQ(run(R"(Forget(ComboBox("none")); 1)"), "int 1");
    // ComboBox("none") is null and stays null after conversion to ItemContainer.
    EXPECT_EQ(forgotten, nullptr);
    EXPECT_EQ(run(R"(Forget(ComboBox("combo")); 1)"), "int 1");
    // The stored pointer equals the adjusted ItemContainer part of combo, not combo's own address.
    EXPECT_EQ(forgotten, static_cast<ItemContainer*>(&combo));
}

// callNamed only looks up a plain name. Any other text is refused with "?" and is never evaluated.
TEST_F(HostBindingShapes, CallbacksNamedFromOutsideAreNeverEvaluated) {
    engine.eval(R"(
        global log = ""
        def onAnswer(code, text) { log += code + ":" + text + ";" }
        var handler = fun(code, text) { log += "lambda;" }
    )");
    engine.callNamed("onAnswer", std::string("0"), std::string("done"));
    // A variable holding a lambda counts as a name and is called like a function.
    engine.callNamed("handler", std::string("1"), std::string("x"));
    EXPECT_EQ(engine.cast<std::string>(engine.lookup("log")), "0:done;lambda;");

    // Each entry pairs refused text with the exact error it must produce. Several entries are
    // valid script that would change log if run.
    const struct {
        const char* name;
        const char* error;
    } refused[] = {
        {"noSuchCallback", R"(Error: "Can not find object: noSuchCallback" )"},
        {"onAnswer(\"2\", \"x\")", R"(Error: "Can not find object: ?" )"},
        {"log += \"evaluated\"", R"(Error: "Can not find object: ?" )"},
        {"fun(a, b) { log += \"evaluated\" }", R"(Error: "Can not find object: ?" )"},
        {"onAnswer; log = \"\"", R"(Error: "Can not find object: ?" )"},
        {"", R"(Error: "Can not find object: ?" )"},
        {"1abc", R"(Error: "Can not find object: ?" )"},
    };
    // ADD_FAILURE keeps the loop going where FAIL would return, so every entry is checked.
    for (const auto& r : refused) {
        try {
            engine.callNamed(r.name, std::string("3"), std::string("y"));
            ADD_FAILURE() << "accepted " << r.name;
        } catch (const EvalError& e) {
            EXPECT_STREQ(e.what(), r.error) << r.name;
        }
    }
    // log is unchanged, so none of the refused texts ran.
    EXPECT_EQ(engine.cast<std::string>(engine.lookup("log")), "0:done;lambda;");
    // A name of something that is no function converts like any value.
    EXPECT_THROW(engine.callNamed("log", std::string("3"), std::string("y")), BadBoxedCast);
}

}  // namespace
