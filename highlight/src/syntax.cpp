/*
 * Turns the text of a YAML syntax definition into a SyntaxDefinition and keeps a set of them that
 * can be searched. Reading leaves references between contexts as names or indexes, since the
 * definition they point to may not be loaded yet. Definitions are parsed, added to a SyntaxSet,
 * and then build() links the references to contexts and flattens includes into one pattern list
 * per context. build() therefore has to run after the last add(). Problems in a definition travel
 * as exceptions inside the reader and come out of parse() as a ParseError.
 */
#include "hl/syntax.hpp"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <functional>
#include <set>

namespace hl {
namespace {

// Thrown by the helpers and Reader for a definition that is valid YAML but has the wrong shape.
// SyntaxDefinition::parse catches it and returns the message without a position.
struct Failure {
    std::string message;
};

// Splits on runs of white space, so "a.b  c.d " gives the two scopes a.b and c.d. Empty or blank
// text gives an empty list, not an error.
std::vector<Scope> parse_scopes(const std::string& text) {
    std::vector<Scope> scopes;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        size_t start = i;
        while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        // With trailing white space the last round finds no word and start equals i, so no empty
        // scope is added.
        if (i > start) scopes.emplace_back(std::string_view(text).substr(start, i - start));
    }
    return scopes;
}

// Unquoted numbers and booleans are scalars in YAML too and come back as their text, while lists
// and mappings are refused. The second argument is used just for the error message.
std::string scalar(const YAML::Node& node, const char* what) {
    if (!node.IsScalar()) throw Failure{std::string("expected a string for ") + what};
    return node.Scalar();
}

// The text is compared directly, so these six spellings are the whole set; "TRUE" or "on" is an
// error.
bool boolean(const YAML::Node& node, const char* what) {
    if (!node.IsScalar()) throw Failure{std::string("expected a boolean for ") + what};
    const std::string& s = node.Scalar();
    if (s == "true" || s == "True" || s == "yes") return true;
    if (s == "false" || s == "False" || s == "no") return false;
    throw Failure{std::string("expected a boolean for ") + what};
}

class Reader {
  public:
    SyntaxDefinition def;
    // Kept as written and expanded where a pattern uses them, so a variable may refer to another
    // one defined further down.
    std::map<std::string, std::string> variables;

    // The order matters: variables must be complete before the first regex is compiled, and all
    // names must be known before references are checked. Any failure throws and leaves def half
    // filled, which is harmless because parse() then drops the reader.
    void read(const YAML::Node& root) {
        if (!root.IsMap()) throw Failure{"the definition is not a mapping"};
        if (root["name"]) def.name = scalar(root["name"], "name");
        if (!root["scope"]) throw Failure{"missing mandatory key in YAML file: scope"};
        def.scope_name = scalar(root["scope"], "scope");
        def.scope = Scope(def.scope_name);
        if (YAML::Node ext = root["file_extensions"]) {
            if (!ext.IsSequence()) throw Failure{"file_extensions is not a list"};
            for (const auto& e : ext) def.file_extensions.push_back(scalar(e, "file_extensions"));
        }
        if (root["hidden"]) def.hidden = boolean(root["hidden"], "hidden");
        if (YAML::Node vars = root["variables"]) {
            if (!vars.IsMap()) throw Failure{"variables is not a mapping"};
            for (const auto& kv : vars)
                variables[scalar(kv.first, "variables")] = scalar(kv.second, "variables");
        }
        if (YAML::Node first = root["first_line_match"]) {
            // This regex has a member of its own and does not go through add_regex, as no pattern
            // refers to it by index.
            auto regex = Regex::compile(expand(scalar(first, "first_line_match")));
            if (!regex) throw Failure{regex.error()};
            def.first_line_match = std::move(*regex);
        }
        YAML::Node contexts = root["contexts"];
        if (!contexts || !contexts.IsMap())
            throw Failure{"missing mandatory key in YAML file: contexts"};
        // Names first, so that references may point forwards.
        for (const auto& kv : contexts) {
            std::string name = scalar(kv.first, "a context name");
            if (def.named.contains(name)) throw Failure{"duplicate context " + name};
            // The index is the size before the new context is appended, so three named contexts
            // get 0, 1 and 2. Anonymous contexts found later are appended after them and never
            // shift these numbers.
            def.named[name] = int(def.contexts.size());
            def.contexts.emplace_back();
            def.contexts.back().name = name;
        }
        // This walks the YAML mapping and not def.contexts, because read_context may append
        // anonymous contexts along the way.
        for (const auto& kv : contexts) read_context(def.named[kv.first.Scalar()], kv.second);
        auto main = def.named.find("main");
        if (main == def.named.end()) throw Failure{"missing mandatory context main"};
        def.main = main->second;
        if (auto proto = def.named.find("prototype"); proto != def.named.end())
            def.prototype = proto->second;
        // Done once everything is read, so the anonymous contexts are covered as well as the named
        // ones.
        for (const Context& ctx : def.contexts)
            for (const Pattern& p : ctx.patterns) {
                // For a pattern that is not an include this reference has an empty name, which
                // check_ref lets pass.
                check_ref(p.include);
                for (const ContextRef& r : p.targets) check_ref(r);
            }
    }

  private:
    // Only plain names are checked, because they must exist in this very definition. References by
    // scope or by definition point into other definitions, which are not at hand here; build()
    // looks them up and leaves those it can't find unlinked.
    void check_ref(const ContextRef& ref) const {
        if (ref.scope.empty() && ref.definition.empty() && ref.anonymous < 0 && !ref.name.empty() &&
            !def.named.contains(ref.name))
            throw Failure{"no context named " + ref.name};
    }

    // Replaces {{name}} with the text of the variable, itself expanded first. With ident set to
    // [a-z]+, the pattern \b{{ident}}\( becomes \b[a-z]+\(. The depth limit is what ends a
    // variable that refers to itself, directly or through others.
    std::string expand(const std::string& pattern, int depth = 0) const {
        if (depth > 16) throw Failure{"variables nest too deeply"};
        std::string out;
        size_t i = 0;
        while (i < pattern.size()) {
            size_t open = pattern.find("{{", i);
            // Without another opening or closing pair of braces the loop stops, and the remaining
            // text from i is copied unchanged after it.
            if (open == std::string::npos) break;
            size_t close = pattern.find("}}", open + 2);
            if (close == std::string::npos) break;
            std::string name = pattern.substr(open + 2, close - open - 2);
            auto it = variables.find(name);
            if (it == variables.end()) {
                // An unknown name is not an error: the text before it and the braces themselves
                // are kept, and the regex compiler gets to judge the result.
                out += pattern.substr(i, close + 2 - i);
            } else {
                out += pattern.substr(i, open - i);
                out += expand(it->second, depth + 1);
            }
            i = close + 2;
        }
        out += pattern.substr(std::min(i, pattern.size()));
        return out;
    }

    // Checked now with every reference standing for empty text.
    DeferredRegex defer_regex(const std::string& source) {
        DeferredRegex deferred{expand(source)};
        // This compiled regex is thrown away. It serves to report a syntax error while loading,
        // and what is returned holds just the expanded source.
        auto regex = Regex::compile(substitute_backreferences(deferred.source, {}));
        if (!regex) throw Failure{regex.error()};
        return deferred;
    }

    // Returns an index and not a pointer, since def.regexes may still move as it grows. build()
    // turns the index into a pointer once the vector is finished.
    int add_regex(const std::string& source) {
        auto regex = Regex::compile(expand(source));
        if (!regex) throw Failure{regex.error()};
        def.regexes.push_back(std::move(*regex));
        return int(def.regexes.size() - 1);
    }

    // Maps a group number to its scopes, so "1: a.b c.d" gives group 1 two scopes. Used for
    // captures and for escape_captures alike.
    std::map<int, std::vector<Scope>> read_captures(const YAML::Node& node) {
        if (!node.IsMap()) throw Failure{"captures is not a mapping"};
        std::map<int, std::vector<Scope>> out;
        for (const auto& kv : node) {
            int group = 0;
            try {
                // The conversion throws for keys such as names; that is caught here so the message
                // speaks of capture groups.
                group = kv.first.as<int>();
            } catch (const YAML::Exception&) {
                throw Failure{"a capture group is not a number"};
            }
            out[group] = parse_scopes(scalar(kv.second, "captures"));
        }
        return out;
    }

    // Tells three forms apart by prefix. "scope:source.x#y" gives scope source.x and name y;
    // "Packages/A/B.ext#c" gives definition B and name c; other text is a context name in the same
    // definition. Without a # the first two mean the context main. Nothing is looked up here.
    ContextRef named_ref(const std::string& text) {
        ContextRef ref;
        if (text.starts_with("scope:")) {
            std::string rest = text.substr(6);
            size_t hash = rest.find('#');
            // When there is no #, hash is npos and substr takes the whole rest.
            ref.scope = rest.substr(0, hash);
            ref.name = hash == std::string::npos ? "main" : rest.substr(hash + 1);
        } else if (text.starts_with("Packages/")) {
            size_t hash = text.find('#');
            std::string file = text.substr(0, hash);
            // A slash is always found, because the prefix tested above ends in one and comes
            // before any #.
            size_t slash = file.rfind('/');
            std::string stem = file.substr(slash + 1);
            // Cuts at the first dot, so "B.x.y" becomes B. The stem is later compared with the
            // names of the definitions, ignoring case.
            if (size_t dot = stem.find('.'); dot != std::string::npos) stem.resize(dot);
            if (stem.empty()) throw Failure{"no definition named in " + text};
            ref.definition = stem;
            ref.name = hash == std::string::npos ? "main" : text.substr(hash + 1);
        } else {
            ref.name = text;
        }
        return ref;
    }

    // Reads a context written in place. Its slot is taken before its content is read, so contexts
    // nested inside it get higher indexes and this one stays valid.
    ContextRef anonymous_ref(const YAML::Node& node, bool include_prototype = true) {
        int index = int(def.contexts.size());
        def.contexts.emplace_back();
        // Set before reading, so that a meta_include_prototype entry inside the context can still
        // override it.
        def.contexts[index].meta_include_prototype = include_prototype;
        read_context(index, node);
        ContextRef ref;
        ref.anonymous = index;
        return ref;
    }

    // A context name, a list of names, or an anonymous context (a list of mappings).
    std::vector<ContextRef> read_targets(const YAML::Node& node) {
        std::vector<ContextRef> refs;
        if (node.IsScalar()) {
            refs.push_back(named_ref(node.Scalar()));
        } else if (node.IsSequence()) {
            // The first item decides how a list is read: if it is a mapping, the whole list is the
            // body of one anonymous context. Otherwise each item is a target of its own, so [a,
            // [{match: x}]] gives the named context a followed by an anonymous one.
            if (node.size() > 0 && node[0].IsMap()) {
                refs.push_back(anonymous_ref(node));
            } else {
                for (const auto& item : node) {
                    if (item.IsScalar())
                        refs.push_back(named_ref(item.Scalar()));
                    else if (item.IsSequence())
                        refs.push_back(anonymous_ref(item));
                    else
                        throw Failure{"expected a context reference"};
                }
            }
        } else {
            throw Failure{"expected a context reference"};
        }
        return refs;
    }

    // Each entry is a mapping that may hold settings of the context, a pattern, or both. Settings
    // are stored in the context at once, while pattern data is gathered in a local Pattern and
    // checked after the last key, so the order of the keys does not matter. It recurses through
    // anonymous_ref for contexts written in place.
    void read_context(int index, const YAML::Node& node) {
        if (!node.IsSequence())
            throw Failure{"context " + def.contexts[index].name + " is not a list"};
        for (const auto& item : node) {
            if (!item.IsMap()) throw Failure{"a context entry is not a mapping"};
            Pattern pattern;
            bool is_pattern = false;
            // Held as text until all keys are read, because the way they are compiled depends on
            // the stack operation, which may come later in the mapping.
            std::optional<std::string> match, escape;
            for (const auto& kv : item) {
                std::string key = scalar(kv.first, "a key");
                const YAML::Node& v = kv.second;
                // Fetched again for each key. Keys such as push or include may append contexts,
                // and a reference kept across them could point into freed memory.
                Context& ctx = def.contexts[index];
                if (key == "meta_scope")
                    ctx.meta_scope = parse_scopes(scalar(v, "meta_scope"));
                else if (key == "meta_content_scope")
                    ctx.meta_content_scope = parse_scopes(scalar(v, "meta_content_scope"));
                else if (key == "meta_include_prototype")
                    ctx.meta_include_prototype = boolean(v, "meta_include_prototype");
                else if (key == "clear_scopes") {
                    // The value true is stored as -1, apart from the counts, which are limited to
                    // 0 to 1000; -3 becomes 0. The word false is no number and ends in the failure
                    // below.
                    if (v.IsScalar() && (v.Scalar() == "true"))
                        ctx.clear_scopes = -1;
                    else {
                        try {
                            ctx.clear_scopes = std::clamp(v.as<int>(), 0, 1000);
                        } catch (const YAML::Exception&) {
                            throw Failure{"clear_scopes is neither true nor a number"};
                        }
                    }
                } else if (key == "include") {
                    is_pattern = true;
                    pattern.is_include = true;
                    if (v.IsScalar())
                        pattern.include = named_ref(v.Scalar());
                    else
                        pattern.include = anonymous_ref(v);
                } else if (key == "match") {
                    is_pattern = true;
                    match = scalar(v, "match");
                } else if (key == "scope") {
                    pattern.scope = parse_scopes(scalar(v, "scope"));
                } else if (key == "captures") {
                    pattern.captures = read_captures(v);
                } else if (key == "push") {
                    // The operation doubles as the mark that one was already given, so a second
                    // one is refused in whatever order they come.
                    if (pattern.op != StackOp::none)
                        throw Failure{"only one of push, pop, set and embed"};
                    pattern.op = StackOp::push;
                    pattern.targets = read_targets(v);
                } else if (key == "set") {
                    if (pattern.op != StackOp::none)
                        throw Failure{"only one of push, pop, set and embed"};
                    pattern.op = StackOp::set;
                    pattern.targets = read_targets(v);
                } else if (key == "embed") {
                    if (pattern.op != StackOp::none)
                        throw Failure{"only one of push, pop, set and embed"};
                    pattern.op = StackOp::embed;
                    pattern.targets = read_targets(v);
                    // Unlike push and set, which take a list of any length, embed needs exactly
                    // one target.
                    if (pattern.targets.size() != 1) throw Failure{"embed takes one context"};
                } else if (key == "escape") {
                    escape = scalar(v, "escape");
                } else if (key == "embed_scope") {
                    pattern.embed_scope = parse_scopes(scalar(v, "embed_scope"));
                } else if (key == "escape_captures") {
                    pattern.escape_captures = read_captures(v);
                } else if (key == "pop") {
                    if (pattern.op != StackOp::none)
                        throw Failure{"only one of push, pop, set and embed"};
                    // "pop: true" counts as 1 and "pop: false" restores none, as if the key were
                    // absent. A number is limited to 0 to 1000, so 5000 becomes 1000.
                    pattern.op = StackOp::pop;
                    if (v.IsScalar() && (v.Scalar() == "true"))
                        pattern.pop_count = 1;
                    else if (v.IsScalar() && v.Scalar() == "false")
                        pattern.op = StackOp::none;
                    else {
                        try {
                            pattern.pop_count = std::clamp(v.as<int>(), 0, 1000);
                        } catch (const YAML::Exception&) {
                            throw Failure{"pop is neither true nor a number"};
                        }
                    }
                } else if (key == "branch") {
                    if (pattern.op != StackOp::none)
                        throw Failure{"only one of push, pop, set, embed and branch"};
                    pattern.op = StackOp::branch;
                    pattern.targets = read_targets(v);
                } else if (key == "branch_point") {
                    pattern.branch_point = scalar(v, "branch_point");
                } else if (key == "fail") {
                    pattern.fail = scalar(v, "fail");
                } else if (key == "with_prototype") {
                    if (!v.IsSequence()) throw Failure{"with_prototype is not a list"};
                    // Read as a context with the prototype switched off, so build() does not put
                    // the definition's prototype into its flat list. Just the index is kept here,
                    // and build() turns it into a pointer.
                    pattern.with_prototype = anonymous_ref(v, false).anonymous;
                } else if (key == "comment") {
                } else {
                    // Unknown keys are refused, so a misspelled key fails the load and does not
                    // quietly change how text is scoped.
                    throw Failure{"unknown key " + key};
                }
            }
            // The checks from here on need the complete entry, since they compare keys that may
            // appear in any order.
            if (pattern.op == StackOp::embed && !escape) throw Failure{"embed without escape"};
            if (escape && pattern.op != StackOp::embed) throw Failure{"escape without embed"};
            if (!match && !pattern.is_include &&
                (pattern.op != StackOp::none || !pattern.fail.empty()))
                throw Failure{"a stack operation without match"};
            // True when exactly one of the two is present; both or neither is fine.
            if ((pattern.op == StackOp::branch) != !pattern.branch_point.empty())
                throw Failure{"branch and branch_point go together"};
            if (pattern.with_prototype >= 0 && pattern.op != StackOp::push &&
                pattern.op != StackOp::set && pattern.op != StackOp::embed)
                throw Failure{"with_prototype without push, set or embed"};
            if (match) {
                // The captures of the opening match are in reach of the patterns
                // that leave a context.
                bool leaves = pattern.op == StackOp::pop || pattern.op == StackOp::set;
                // For the other operations a pattern with \1 is compiled as it stands, so there \1
                // means a group of the pattern itself.
                if (leaves && has_backreference(*match))
                    pattern.deferred = defer_regex(*match);
                else
                    pattern.regex = add_regex(*match);
            }
            if (escape) {
                // No test of the operation is needed here, as an escape without embed has been
                // refused above.
                if (has_backreference(*escape))
                    pattern.deferred_escape = defer_regex(*escape);
                else
                    pattern.escape = add_regex(*escape);
            }
            // An entry with neither match nor include, such as one that just sets meta_scope, adds
            // no pattern. The context is looked up by index again because reading the entry may
            // have moved it.
            if (is_pattern) def.contexts[index].patterns.push_back(std::move(pattern));
        }
    }
};

// Changes ASCII letters only and ignores the locale, so the bytes of other UTF-8 characters pass
// through untouched.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

}  // namespace

// Returns either a complete definition or one error, the first that was met. References to other
// definitions are still unlinked in the result and can't be followed before build().
std::expected<SyntaxDefinition, ParseError> SyntaxDefinition::parse(std::string_view yaml) {
    Reader reader;
    try {
        YAML::Node root = YAML::Load(std::string(yaml));
        reader.read(root);
    } catch (const YAML::ParserException& e) {
        // ParserException derives from YAML::Exception, so it has to be caught first or its
        // position would be lost. A mark without a position has negative fields, and those stay
        // empty.
        ParseError error{e.msg, std::nullopt, std::nullopt, std::nullopt};
        if (e.mark.line >= 0) error.line = uint32_t(e.mark.line);
        if (e.mark.column >= 0) error.column = uint32_t(e.mark.column);
        if (e.mark.pos >= 0) error.offset = uint32_t(e.mark.pos);
        return std::unexpected(std::move(error));
    } catch (const YAML::Exception& e) {
        // Other errors of the YAML library carry just their message over, without a position.
        return std::unexpected(ParseError{e.msg, std::nullopt, std::nullopt, std::nullopt});
    } catch (const Failure& f) {
        return std::unexpected(ParseError{f.message, std::nullopt, std::nullopt, std::nullopt});
    }
    // The explicit move is needed because a member of a local object is not moved by itself on
    // return.
    return std::move(reader.def);
}

// Each definition lives in its own allocation, so pointers handed out by the find methods and
// links made by build() stay valid when the vector grows. A definition added after build() has no
// links or flat lists until build() runs again.
void SyntaxSet::add(SyntaxDefinition definition) {
    syntaxes_.push_back(std::make_unique<SyntaxDefinition>(std::move(definition)));
}

// Compares exactly, including case. The first definition added wins if several share a scope.
const SyntaxDefinition* SyntaxSet::find_by_scope(std::string_view scope) const {
    for (const auto& s : syntaxes_)
        if (s->scope_name == scope) return s.get();
    return nullptr;
}

// Ignores ASCII case and compares the whole text, so a leading dot counts as part of the
// extension. Earlier definitions win.
const SyntaxDefinition* SyntaxSet::find_by_extension(std::string_view extension) const {
    std::string want = lower(extension);
    for (const auto& s : syntaxes_)
        for (const auto& e : s->file_extensions)
            if (lower(e) == want) return s.get();
    return nullptr;
}

const SyntaxDefinition* SyntaxSet::find_by_name(std::string_view name) const {
    std::string want = lower(name);
    for (const auto& s : syntaxes_)
        if (lower(s->name) == want) return s.get();
    return nullptr;
}

// An extension beats a name, even if the name belongs to a definition that was added earlier.
const SyntaxDefinition* SyntaxSet::find_by_token(std::string_view token) const {
    if (const SyntaxDefinition* s = find_by_extension(token)) return s;
    return find_by_name(token);
}

// Tries the definitions in the order they were added and skips those without a first line pattern.
// A search that ends in any status but found counts as no match.
const SyntaxDefinition* SyntaxSet::find_by_first_line(std::string_view line) const {
    for (const auto& s : syntaxes_)
        if (s->first_line_match &&
            s->first_line_match->search(line, 0, nullptr) == SearchStatus::found)
            return s.get();
    return nullptr;
}

// Works in three passes that depend on each other: references are linked, then the contexts
// included by the prototype are marked, then includes are flattened. The pointers stored here lead
// into the contexts, patterns and regexes of the definitions, so those vectors must not change
// afterwards.
void SyntaxSet::build() {
    // Resolve every reference to a (definition, context) pair.
    auto resolve = [&](SyntaxDefinition& owner, ContextRef& ref) {
        // An anonymous context belongs to the definition it was written in, so no lookup by name
        // is needed.
        if (ref.anonymous >= 0) {
            ref.syntax = &owner;
            ref.index = ref.anonymous;
            return;
        }
        SyntaxDefinition* target = &owner;
        if (!ref.scope.empty()) {
            target = nullptr;
            for (auto& s : syntaxes_)
                if (s->scope_name == ref.scope) target = s.get();
        } else if (!ref.definition.empty()) {
            target = nullptr;
            for (auto& s : syntaxes_)
                if (!target && lower(s->name) == lower(ref.definition)) target = s.get();
        }
        if (!target) return;  // a definition missing from the set contributes nothing
        auto it = target->named.find(ref.name);
        if (it == target->named.end()) return;
        ref.syntax = target;
        ref.index = it->second;
    };
    for (auto& s : syntaxes_)
        for (Context& ctx : s->contexts)
            for (Pattern& p : ctx.patterns) {
                // A flat list can mix patterns from several definitions, so each pattern carries
                // the one it came from.
                p.owner = s.get();
                if (p.regex >= 0) p.compiled = &s->regexes[p.regex];
                if (p.escape >= 0) p.compiled_escape = &s->regexes[p.escape];
                if (p.is_include) resolve(*s, p.include);
                for (ContextRef& r : p.targets) resolve(*s, r);
                if (p.with_prototype >= 0)
                    p.with_prototype_context = &s->contexts[p.with_prototype];
            }

    // Contexts reached from the prototype by inclusion do not get the prototype again.
    for (auto& s : syntaxes_) {
        if (s->prototype < 0) continue;
        // A walk with an explicit stack, in which in_prototype also serves as the visited mark, so
        // contexts that include each other do not loop forever. Only includes within the same
        // definition are followed; a context that the prototype pushes is not marked and still
        // gets the prototype.
        std::vector<int> todo{s->prototype};
        while (!todo.empty()) {
            int i = todo.back();
            todo.pop_back();
            if (s->contexts[i].in_prototype) continue;
            s->contexts[i].in_prototype = true;
            for (const Pattern& p : s->contexts[i].patterns)
                if (p.is_include && p.include.syntax == s.get()) todo.push_back(p.include.index);
        }
    }

    // Expand includes (cycles and deep chains are cut off).
    for (auto& s : syntaxes_) {
        for (Context& ctx : s->contexts) {
            ctx.flat.clear();
            // Holds the contexts on the current include path, not all that were seen. That stops
            // cycles, yet a context included twice side by side is expanded both times.
            std::set<const Context*> visiting;
            std::function<void(const SyntaxDefinition&, const Context&, int)> expand =
                [&](const SyntaxDefinition& syn, const Context& c, int depth) {
                    if (depth > 64 || !visiting.insert(&c).second) return;
                    for (const Pattern& p : c.patterns) {
                        if (!p.is_include) {
                            // The outer context receives the pattern however deep the nesting is,
                            // as a pointer and not a copy. Order is kept: with A, an include of C
                            // and D, then B, the list becomes A, C, D, B.
                            ctx.flat.push_back(&p);
                        } else if (p.include.syntax) {
                            const SyntaxDefinition& other = *p.include.syntax;
                            const Context& included = other.contexts[p.include.index];
                            // A context of another definition comes with that
                            // definition's prototype.
                            if (&other != &syn && other.prototype >= 0 &&
                                included.meta_include_prototype && !included.in_prototype)
                                expand(other, other.contexts[other.prototype], depth + 1);
                            expand(other, included, depth + 1);
                        }
                    }
                    // Taken off the path again so that a later include of the same context is not
                    // mistaken for a cycle.
                    visiting.erase(&c);
                };
            // The prototype goes in first, so its patterns stand ahead of the context's own. By
            // the next call the path is empty again.
            if (ctx.meta_include_prototype && s->prototype >= 0 && !ctx.in_prototype)
                expand(*s, s->contexts[s->prototype], 0);
            expand(*s, ctx, 0);
        }
    }
}

}  // namespace hl

namespace hl {

const std::vector<std::string_view>& builtin_syntax_sources();

// The set is created on the first call and shared from then on. The language makes the
// initialisation of the static safe across threads, and if it throws, the next call tries again.
const SyntaxSet& SyntaxSet::builtin() {
    static const SyntaxSet* set = [] {
        auto* built = new SyntaxSet();  // never torn down
        for (std::string_view source : builtin_syntax_sources()) {
            auto def = SyntaxDefinition::parse(source);
            // The built-in definitions are tested; a broken one is a build fault.
            if (!def)
                throw std::logic_error("built-in syntax does not parse: " + def.error().message);
            built->add(std::move(*def));
        }
        // Runs after all definitions are in, so they may refer to one another whatever their
        // order.
        built->build();
        return built;
    }();
    return *set;
}

}  // namespace hl
