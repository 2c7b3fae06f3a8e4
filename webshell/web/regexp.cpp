#include "webshell/web/regexp.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "webshell/web/utf8.h"

namespace webshell {
namespace {

// Bounds that keep compiling and matching cheap for any pattern text.
constexpr int MAX_GROUP_DEPTH = 64;
constexpr std::size_t MAX_STATES = 20000;
constexpr std::size_t MAX_LOOKAROUNDS = 32;
// A count past V8's largest is read as that one, also when the bounds' order is checked.
constexpr std::uint32_t MAX_COUNT = 0x7FFFFFFF;
// Larger counts are built as this one: a body that makes states then passes MAX_STATES, and
// one that makes none is dropped whatever its count.
constexpr std::uint32_t MAX_REPEAT = 100000;

constexpr char32_t MAX_CODE_POINT = 0x10FFFF;

// ---- sets of code points ----

class CharSet {
 public:
  static CharSet single(char32_t c) { return range(c, c); }
  static CharSet range(char32_t lo, char32_t hi) { return of({{lo, hi}}); }
  // Sorted and merged once, so that a class of n ranges costs n log n.
  static CharSet of(std::vector<std::pair<char32_t, char32_t>> ranges) {
    CharSet set;
    set.ranges_ = std::move(ranges);
    set.normalize();
    return set;
  }
  const std::vector<std::pair<char32_t, char32_t>>& ranges() const { return ranges_; }
  CharSet complement() const {
    CharSet out;
    char32_t next = 0;
    for (auto [lo, hi] : ranges_) {
      if (lo > next) out.ranges_.push_back({next, lo - 1});
      next = hi + 1;
    }
    if (next <= MAX_CODE_POINT) out.ranges_.push_back({next, MAX_CODE_POINT});
    return out;
  }
  bool contains(char32_t c) const {
    auto it = std::upper_bound(ranges_.begin(), ranges_.end(), c,
                               [](char32_t v, const std::pair<char32_t, char32_t>& r) { return v < r.first; });
    return it != ranges_.begin() && c <= std::prev(it)->second;
  }

 private:
  void normalize() {
    std::sort(ranges_.begin(), ranges_.end());
    std::vector<std::pair<char32_t, char32_t>> merged;
    for (auto r : ranges_) {
      if (!merged.empty() && r.first <= merged.back().second + 1) merged.back().second = std::max(merged.back().second, r.second);
      else merged.push_back(r);
    }
    ranges_ = std::move(merged);
  }
  std::vector<std::pair<char32_t, char32_t>> ranges_;  // sorted, disjoint
};

const CharSet& digits() {
  static const CharSet set = CharSet::range('0', '9');
  return set;
}
const CharSet& word_chars() {
  static const CharSet set = CharSet::of({{'0', '9'}, {'A', 'Z'}, {'_', '_'}, {'a', 'z'}});
  return set;
}
const CharSet& white_space() {
  static const CharSet set = CharSet::of({{0x09, 0x0D}, {0x20, 0x20}, {0xA0, 0xA0}, {0x1680, 0x1680}, {0x2000, 0x200A},
                                        {0x2028, 0x2029}, {0x202F, 0x202F}, {0x205F, 0x205F}, {0x3000, 0x3000},
                                        {0xFEFF, 0xFEFF}});
  return set;
}
const CharSet& any_but_line_terminators() {
  static const CharSet set = CharSet::of({{0x0A, 0x0A}, {0x0D, 0x0D}, {0x2028, 0x2029}}).complement();
  return set;
}

bool is_word_char(char32_t c) { return c < 0x80 && word_chars().contains(c); }

#include "webshell/web/unicode_identifiers.inc"

template <std::size_t N>
bool in_ranges(const std::pair<char32_t, char32_t> (&ranges)[N], char32_t c) {
  auto it = std::upper_bound(std::begin(ranges), std::end(ranges), c,
                             [](char32_t v, const std::pair<char32_t, char32_t>& r) { return v < r.first; });
  return it != std::begin(ranges) && c <= std::prev(it)->second;
}

// Group names are identifiers, as JavaScript reads them.
bool is_identifier_start(char32_t c) { return c == U'$' || c == U'_' || in_ranges(ID_START, c); }
bool is_identifier_part(char32_t c) {
  return c == U'$' || c == 0x200C || c == 0x200D || in_ranges(ID_CONTINUE, c);
}

// ---- the parsed pattern ----

enum class Assertion { Start, End, WordBoundary, NotWordBoundary };

struct Node {
  enum class Kind { Chars, Concat, Alternation, Repeat, Assert, Look };
  Kind kind = Kind::Concat;  // with no children: the empty text
  int set = -1;                  // Chars: index into the program's sets
  std::vector<int> children;     // Concat, Alternation; Repeat and Look: one child
  std::uint32_t min = 0;         // Repeat
  std::uint32_t max = 0;         // Repeat; UNBOUNDED for none
  Assertion assertion{};         // Assert
  int look = -1;                 // Look: its index among the pattern's lookarounds
  bool negated = false;          // Look
};
constexpr std::uint32_t UNBOUNDED = ~std::uint32_t(0);

struct LookInfo {
  int body = -1;  // node
  bool behind = false;
};

// A character or a class of them, as an atom of a character class reads.
struct ClassAtom {
  bool is_set = false;
  char32_t c = 0;
  CharSet set;
};

class Parser {
 public:
  explicit Parser(std::u32string source) : s_(std::move(source)) {}
  Parser(const Parser&) = delete;  // names_ counts into this one's steps
  Parser& operator=(const Parser&) = delete;

  Result<int> parse() {
    auto root = disjunction();
    if (!root) return root;
    if (at_ < s_.size()) return error("unmatched ')'");
    return root;
  }

  std::vector<Node> nodes;
  std::vector<CharSet> sets;
  std::vector<LookInfo> looks;
  std::size_t steps = 0;  // nodes built, class ranges merged, group names compared

 private:
  using R = Result<int>;

  std::unexpected<Error> error(std::string_view what) const {
    return fail("invalid regular expression /" + utf8_encode(s_) + "/u: " + std::string(what));
  }
  bool eof() const { return at_ >= s_.size(); }
  char32_t peek(std::size_t ahead = 0) const { return at_ + ahead < s_.size() ? s_[at_ + ahead] : 0; }
  bool take(char32_t c) {
    if (eof() || s_[at_] != c) return false;
    ++at_;
    return true;
  }
  bool take(std::u32string_view text) {
    if (s_.compare(at_, text.size(), text) != 0) return false;
    at_ += text.size();
    return true;
  }

  int add(Node node) {
    ++steps;
    nodes.push_back(std::move(node));
    return int(nodes.size()) - 1;
  }
  // A node of no states, which matches only the empty text: the compiler never visits one,
  // so that no repetition of it costs anything.
  bool is_empty(int node) const { return nodes[node].kind == Node::Kind::Concat && nodes[node].children.empty(); }
  int chars(CharSet set) {
    sets.push_back(std::move(set));
    Node node;
    node.kind = Node::Kind::Chars;
    node.set = int(sets.size()) - 1;
    return add(std::move(node));
  }

  R disjunction() {
    std::vector<int> alternatives;
    bool has_empty = false;
    for (;;) {
      auto alternative = sequence();
      if (!alternative) return alternative;
      // Empty alternatives are all alike: one of them is kept.
      if (!is_empty(*alternative) || !std::exchange(has_empty, true)) alternatives.push_back(*alternative);
      if (!take(U'|')) break;
    }
    if (alternatives.size() == 1) return alternatives[0];
    Node node;
    node.kind = Node::Kind::Alternation;
    node.children = std::move(alternatives);
    return add(std::move(node));
  }

  R sequence() {
    Node node;
    node.kind = Node::Kind::Concat;
    while (!eof() && peek() != U'|' && peek() != U')') {
      auto term_node = term();
      if (!term_node) return term_node;
      if (!is_empty(*term_node)) node.children.push_back(*term_node);
    }
    if (node.children.size() == 1) return node.children[0];
    return add(std::move(node));
  }

  bool at_quantifier() const {
    char32_t c = peek();
    return c == U'*' || c == U'+' || c == U'?' || c == U'{';
  }

  R term() {
    std::optional<Assertion> assertion;
    if (take(U'^')) assertion = Assertion::Start;
    else if (take(U'$')) assertion = Assertion::End;
    else if (take(U"\\b")) assertion = Assertion::WordBoundary;
    else if (take(U"\\B")) assertion = Assertion::NotWordBoundary;
    if (assertion) {
      // With the "u" flag no assertion takes a quantifier.
      if (at_quantifier()) return error("nothing to repeat");
      Node node;
      node.kind = Node::Kind::Assert;
      node.assertion = *assertion;
      return add(std::move(node));
    }
    for (auto [opener, behind, negated] : {std::tuple{U"(?=", false, false}, std::tuple{U"(?!", false, true},
                                           std::tuple{U"(?<=", true, false}, std::tuple{U"(?<!", true, true}}) {
      if (!take(std::u32string_view(opener))) continue;
      auto body = group_body();
      if (!body) return body;
      if (at_quantifier()) return error("nothing to repeat");
      if (looks.size() >= MAX_LOOKAROUNDS) return error("too many lookaround assertions");
      looks.push_back({*body, behind});
      Node node;
      node.kind = Node::Kind::Look;
      node.children = {*body};
      node.look = int(looks.size()) - 1;
      node.negated = negated;
      return add(std::move(node));
    }
    auto atom_node = atom();
    if (!atom_node) return atom_node;
    return quantified(*atom_node);
  }

  // The rest of a group after its opener, up to and with its ")".
  R group_body() {
    if (++depth_ > MAX_GROUP_DEPTH) return error("groups nested too deeply");
    auto body = disjunction();
    if (!body) return body;
    if (!take(U')')) return error("unterminated group");
    --depth_;
    return body;
  }

  std::optional<std::uint32_t> decimal() {
    if (!(peek() >= U'0' && peek() <= U'9')) return std::nullopt;
    std::uint64_t value = 0;
    while (peek() >= U'0' && peek() <= U'9')
      value = std::min<std::uint64_t>(value * 10 + (s_[at_++] - U'0'), MAX_COUNT);
    return std::uint32_t(value);
  }

  R quantified(int atom_node) {
    std::uint32_t min = 0, max = UNBOUNDED;
    if (take(U'*')) {
    } else if (take(U'+')) {
      min = 1;
    } else if (take(U'?')) {
      max = 1;
    } else if (take(U'{')) {
      auto low = decimal();
      if (!low) return error("incomplete quantifier");
      min = max = *low;
      if (take(U',')) {
        max = UNBOUNDED;
        if (auto high = decimal()) max = *high;
      }
      if (!take(U'}')) return error("incomplete quantifier");
      if (max < min) return error("numbers out of order in {} quantifier");
    } else {
      return atom_node;
    }
    take(U'?');  // lazy or greedy: the same strings match
    if (at_quantifier()) return error("nothing to repeat");
    if (is_empty(atom_node)) return atom_node;
    if (max == 0) return add(Node{});
    if (min == 1 && max == 1) return atom_node;
    min = std::min(min, MAX_REPEAT);
    if (max != UNBOUNDED) max = std::min(max, MAX_REPEAT);
    Node node;
    node.kind = Node::Kind::Repeat;
    node.children = {atom_node};
    node.min = min;
    node.max = max;
    return add(std::move(node));
  }

  R atom() {
    char32_t c = peek();
    switch (c) {
      case U'.': ++at_; return chars(any_but_line_terminators());
      case U'(': return group();
      case U'[': return character_class();
      case U'\\': return atom_escape();
      case U'*': case U'+': case U'?': case U'{': return error("nothing to repeat");
      case U']': case U'}': return error("lone quantifier brackets");
      default: ++at_; return chars(CharSet::single(c));
    }
  }

  R group() {
    if (take(U"(?:")) return group_body();
    if (take(U"(?<")) {
      auto name = group_name();
      if (!name) return std::unexpected(name.error());
      if (!names_.insert(std::move(*name)).second) return error("duplicate capture group name");
      return group_body();
    }
    if (peek(1) == U'?') return error("invalid group");
    ++at_;
    return group_body();
  }

  Result<std::u32string> group_name() {
    std::u32string name;
    for (;;) {
      if (eof()) return error("invalid capture group name");
      char32_t c = s_[at_];
      if (c == U'>') {
        ++at_;
        break;
      }
      if (c == U'\\') {
        ++at_;
        if (!take(U'u')) return error("invalid capture group name");
        auto escaped = unicode_escape();
        if (!escaped) return std::unexpected(escaped.error());
        c = *escaped;
      } else {
        ++at_;
      }
      if (!(name.empty() ? is_identifier_start(c) : is_identifier_part(c))) return error("invalid capture group name");
      name.push_back(c);
    }
    if (name.empty()) return error("invalid capture group name");
    return name;
  }

  // After "\u": four hex digits (a surrogate pair written as two escapes is one code
  // point), or a code point in braces.
  Result<char32_t> unicode_escape() {
    auto hex = [&](std::size_t count) -> std::optional<char32_t> {
      char32_t value = 0;
      for (std::size_t i = 0; i < count; ++i) {
        int digit = hex_digit(peek(i));
        if (digit < 0) return std::nullopt;
        value = value * 16 + char32_t(digit);
      }
      at_ += count;
      return value;
    };
    if (take(U'{')) {
      char32_t value = 0;
      std::size_t count = 0;
      for (; hex_digit(peek()) >= 0; ++count) {
        value = value * 16 + char32_t(hex_digit(s_[at_++]));
        if (value > MAX_CODE_POINT) return error("invalid Unicode escape");
      }
      if (count == 0 || !take(U'}')) return error("invalid Unicode escape");
      return value;
    }
    auto lead = hex(4);
    if (!lead) return error("invalid Unicode escape");
    if (*lead >= 0xD800 && *lead <= 0xDBFF && peek() == U'\\' && peek(1) == U'u') {
      std::size_t back = at_;
      at_ += 2;
      auto trail = hex(4);
      if (trail && *trail >= 0xDC00 && *trail <= 0xDFFF) return 0x10000 + ((*lead - 0xD800) << 10) + (*trail - 0xDC00);
      at_ = back;
    }
    return *lead;
  }

  static int hex_digit(char32_t c) {
    if (c >= U'0' && c <= U'9') return int(c - U'0');
    if (c >= U'a' && c <= U'f') return int(c - U'a' + 10);
    if (c >= U'A' && c <= U'F') return int(c - U'A' + 10);
    return -1;
  }

  // A class escape (\d \D \s \S \w \W) after the backslash, or nullopt.
  std::optional<CharSet> class_escape() {
    switch (peek()) {
      case U'd': ++at_; return digits();
      case U'D': ++at_; return digits().complement();
      case U's': ++at_; return white_space();
      case U'S': ++at_; return white_space().complement();
      case U'w': ++at_; return word_chars();
      case U'W': ++at_; return word_chars().complement();
      default: return std::nullopt;
    }
  }

  // The escapes that stand for one character, after the backslash.
  Result<char32_t> character_escape(bool in_class) {
    if (eof()) return error("\\ at end of pattern");
    char32_t c = s_[at_++];
    switch (c) {
      case U'f': return 0x0C;
      case U'n': return 0x0A;
      case U'r': return 0x0D;
      case U't': return 0x09;
      case U'v': return 0x0B;
      case U'c':
        if ((peek() >= U'a' && peek() <= U'z') || (peek() >= U'A' && peek() <= U'Z')) return s_[at_++] % 32;
        return error("invalid Unicode escape");
      case U'0':
        if (peek() >= U'0' && peek() <= U'9') return error("invalid decimal escape");
        return 0;
      case U'x': {
        int high = hex_digit(peek()), low = hex_digit(peek(1));
        if (high < 0 || low < 0) return error("invalid escape");
        at_ += 2;
        return char32_t(high * 16 + low);
      }
      case U'u': return unicode_escape();
      case U'-':
        if (in_class) return c;
        return error("invalid escape");
      default:
        if (std::u32string_view(U"^$\\.*+?()[]{}|/").find(c) != std::u32string_view::npos) return c;
        return error("invalid escape");
    }
  }

  // Escapes that this engine refuses although the language has them.
  std::optional<std::unexpected<Error>> unsupported_escape() const {
    char32_t c = peek();
    if (c == U'p' || c == U'P') return error("Unicode property escapes are not supported");
    if (c == U'k' || (c >= U'1' && c <= U'9')) return error("back-references are not supported");
    return std::nullopt;
  }

  R atom_escape() {
    ++at_;  // the backslash
    if (auto set = class_escape()) return chars(*set);
    if (auto refused = unsupported_escape()) return *refused;
    auto c = character_escape(false);
    if (!c) return std::unexpected(c.error());
    return chars(CharSet::single(*c));
  }

  Result<ClassAtom> class_atom() {
    if (eof()) return error("unterminated character class");
    if (!take(U'\\')) return ClassAtom{false, s_[at_++], {}};
    if (auto set = class_escape()) return ClassAtom{true, 0, *set};
    if (take(U'b')) return ClassAtom{false, 0x08, {}};
    if (peek() >= U'1' && peek() <= U'9') return error("invalid class escape");
    if (auto refused = unsupported_escape()) return *refused;
    auto c = character_escape(true);
    if (!c) return std::unexpected(c.error());
    return ClassAtom{false, *c, {}};
  }

  R character_class() {
    ++at_;  // "["
    const bool negated = take(U'^');
    std::vector<std::pair<char32_t, char32_t>> ranges;
    for (;;) {
      if (eof()) return error("unterminated character class");
      if (take(U']')) break;
      auto first = class_atom();
      if (!first) return std::unexpected(first.error());
      if (peek() == U'-' && peek(1) != U']' && at_ + 1 < s_.size()) {
        ++at_;  // "-"
        auto last = class_atom();
        if (!last) return std::unexpected(last.error());
        if (first->is_set || last->is_set) return error("invalid character class");
        if (last->c < first->c) return error("range out of order in character class");
        ranges.push_back({first->c, last->c});
        continue;
      }
      if (first->is_set) ranges.insert(ranges.end(), first->set.ranges().begin(), first->set.ranges().end());
      else ranges.push_back({first->c, first->c});
    }
    steps += ranges.size();
    CharSet set = CharSet::of(std::move(ranges));
    return chars(negated ? set.complement() : set);
  }

  // Counts its comparisons as steps.
  struct NameOrder {
    std::size_t* steps;
    bool operator()(const std::u32string& a, const std::u32string& b) const { return ++*steps, a < b; }
  };

  std::u32string s_;
  std::size_t at_ = 0;
  int depth_ = 0;
  std::set<std::u32string, NameOrder> names_{NameOrder{&steps}};
};

// ---- the automaton ----

struct Edge {
  enum class Kind { Epsilon, Consume, Check };
  Kind kind;
  int to;
  int label = -1;  // Consume: set index; Check: condition index
};

// A zero-width condition: an assertion, or (as or not) a lookaround's answer at a position.
struct Condition {
  bool is_look = false;
  Assertion assertion{};
  int look = -1;
  bool negated = false;
};

struct Lookaround {
  int start = -1;
  int accept = -1;
  bool behind = false;
};

}  // namespace

struct Regexp::Program {
  std::vector<CharSet> sets;
  std::vector<Condition> conditions;
  std::vector<std::vector<Edge>> forward;   // edges by state
  std::vector<std::vector<Edge>> backward;  // the same edges, reversed
  std::vector<Lookaround> looks;            // by index in the pattern
  std::vector<int> look_order;              // inner ones before the ones that hold them
  int start = -1;
  int accept = -1;
  std::size_t compile_steps = 0;
};

namespace {

class Compiler {
 public:
  Compiler(const Parser& parsed, Regexp::Program& program)
      : nodes_(parsed.nodes), looks_(parsed.looks), program_(program) {
    program_.sets = parsed.sets;
    program_.looks.resize(parsed.looks.size());
  }

  // Builds the states for `node` ending in `next`; the result is the first state.
  //
  // The parser leaves no empty node but the empty pattern, empty lookaround bodies and one
  // empty alternative per alternation, no sequence of one term and no repetition of one copy.
  // So a call that makes no state of its own has at least two children that do, and the
  // calls number at most three times the states, which MAX_STATES bounds.
  Result<int> compile(int node_index, int next) {
    ++steps;
    const Node& node = nodes_[node_index];
    switch (node.kind) {
      case Node::Kind::Chars: return state_to(next, Edge::Kind::Consume, node.set);
      case Node::Kind::Concat: {
        int at = next;
        for (auto it = node.children.rbegin(); it != node.children.rend(); ++it) {
          auto first = compile(*it, at);
          if (!first) return first;
          at = *first;
        }
        return at;
      }
      case Node::Kind::Alternation: {
        auto fork = new_state();
        if (!fork) return fork;
        for (int child : node.children) {
          auto first = compile(child, next);
          if (!first) return first;
          program_.forward[*fork].push_back({Edge::Kind::Epsilon, *first});
        }
        return fork;
      }
      case Node::Kind::Repeat: return repeat(node, next);
      case Node::Kind::Assert:
        program_.conditions.push_back({false, node.assertion, -1, false});
        return state_to(next, Edge::Kind::Check, int(program_.conditions.size()) - 1);
      case Node::Kind::Look: {
        if (auto built = look(node.look); !built) return std::unexpected(built.error());
        program_.conditions.push_back({true, {}, node.look, node.negated});
        return state_to(next, Edge::Kind::Check, int(program_.conditions.size()) - 1);
      }
    }
    return next;
  }

 private:
  Result<int> new_state() {
    if (program_.forward.size() >= MAX_STATES) return fail("too large");
    program_.forward.emplace_back();
    return int(program_.forward.size()) - 1;
  }
  Result<int> state_to(int next, Edge::Kind kind, int label = -1) {
    auto state = new_state();
    if (state) program_.forward[*state].push_back({kind, next, label});
    return state;
  }

  Result<int> repeat(const Node& node, int next) {
    const int body = node.children[0];
    int at = next;
    if (node.max == UNBOUNDED) {
      // A loop: back into the body, or on.
      auto loop = new_state();
      if (!loop) return loop;
      auto first = compile(body, *loop);
      if (!first) return first;
      program_.forward[*loop].push_back({Edge::Kind::Epsilon, *first});
      program_.forward[*loop].push_back({Edge::Kind::Epsilon, next});
      at = *loop;
    } else {
      // Optional copies, each of which may stop the repetition.
      for (std::uint32_t i = node.min; i < node.max; ++i) {
        auto first = compile(body, at);
        if (!first) return first;
        auto choice = new_state();
        if (!choice) return choice;
        program_.forward[*choice].push_back({Edge::Kind::Epsilon, *first});
        program_.forward[*choice].push_back({Edge::Kind::Epsilon, next});
        at = *choice;
      }
    }
    for (std::uint32_t i = 0; i < node.min; ++i) {
      auto first = compile(body, at);
      if (!first) return first;
      at = *first;
    }
    return at;
  }

  // A lookaround is built once, however often its assertion is copied by a repetition.
  Result<void> look(int index) {
    Lookaround& built = program_.looks[index];
    if (built.start >= 0) return {};
    auto accept = new_state();
    if (!accept) return std::unexpected(accept.error());
    auto start = compile(looks_[index].body, *accept);
    if (!start) return std::unexpected(start.error());
    program_.looks[index] = {*start, *accept, looks_[index].behind};
    look_order.push_back(index);
    return {};
  }

 public:
  // Lookarounds in the order they were finished: every inner one before its outer one.
  std::vector<int> look_order;
  std::size_t steps = 0;  // calls of compile

 private:
  const std::vector<Node>& nodes_;
  const std::vector<LookInfo>& looks_;
  Regexp::Program& program_;
};

// Runs the automaton over the input in one direction, starting it afresh at every
// position, and answers for every position whether `target` is reached there. Forward, from
// `seed` = a start, that finds where matches end; backward, from `seed` = an accept, where
// they begin.
class Sweep {
 public:
  Sweep(const Regexp::Program& program, const std::u32string& input, const std::vector<std::vector<bool>>& tables)
      : program_(program), input_(input), tables_(tables), mark_(program.forward.size(), 0) {}

  std::vector<bool> run(bool backward, int seed, int target) {
    const auto& graph = backward ? program_.backward : program_.forward;
    const std::size_t n = input_.size();
    std::vector<bool> reached(n + 1, false);
    std::vector<int> carried, closure, stack;
    for (std::size_t step = 0; step <= n; ++step) {
      const std::size_t pos = backward ? n - step : step;
      ++stamp_;
      closure.clear();
      stack = carried;
      stack.push_back(seed);
      while (!stack.empty()) {
        int state = stack.back();
        stack.pop_back();
        if (mark_[state] == stamp_) continue;
        mark_[state] = stamp_;
        closure.push_back(state);
        if (state == target) reached[pos] = true;
        for (const Edge& edge : graph[state]) {
          if (edge.kind == Edge::Kind::Epsilon || (edge.kind == Edge::Kind::Check && holds(edge.label, pos)))
            stack.push_back(edge.to);
        }
      }
      carried.clear();
      if (backward ? pos == 0 : pos == n) break;
      const char32_t c = input_[backward ? pos - 1 : pos];
      ++stamp_;
      for (int state : closure)
        for (const Edge& edge : graph[state])
          if (edge.kind == Edge::Kind::Consume && program_.sets[edge.label].contains(c) && mark_[edge.to] != stamp_) {
            mark_[edge.to] = stamp_;
            carried.push_back(edge.to);
          }
    }
    return reached;
  }

 private:
  bool holds(int condition_index, std::size_t pos) const {
    const Condition& condition = program_.conditions[condition_index];
    if (condition.is_look) return tables_[condition.look][pos] != condition.negated;
    const std::size_t n = input_.size();
    switch (condition.assertion) {
      case Assertion::Start: return pos == 0;
      case Assertion::End: return pos == n;
      case Assertion::WordBoundary:
      case Assertion::NotWordBoundary: {
        bool before = pos > 0 && is_word_char(input_[pos - 1]);
        bool after = pos < n && is_word_char(input_[pos]);
        return (before != after) == (condition.assertion == Assertion::WordBoundary);
      }
    }
    return false;
  }

  const Regexp::Program& program_;
  const std::u32string& input_;
  const std::vector<std::vector<bool>>& tables_;
  std::vector<unsigned> mark_;
  unsigned stamp_ = 0;
};

}  // namespace

Result<Regexp> Regexp::compile(std::string_view pattern) {
  Parser parser(utf8_code_points(pattern));
  auto root = parser.parse();
  if (!root) return std::unexpected(root.error());
  auto program = std::make_shared<Program>();
  program->forward.emplace_back();
  program->accept = 0;
  Compiler compiler(parser, *program);
  auto start = compiler.compile(*root, program->accept);
  if (!start) return std::unexpected(Error{"invalid regular expression /" + std::string(pattern) + "/u: " + start.error().message});
  program->start = *start;
  program->look_order = std::move(compiler.look_order);
  program->compile_steps = parser.steps + compiler.steps;
  program->backward.resize(program->forward.size());
  for (std::size_t state = 0; state < program->forward.size(); ++state)
    for (const Edge& edge : program->forward[state])
      program->backward[edge.to].push_back({edge.kind, int(state), edge.label});
  Regexp regexp;
  regexp.program_ = std::move(program);
  return regexp;
}

std::size_t Regexp::compile_steps() const { return program_->compile_steps; }

bool Regexp::test(std::string_view input) const {
  const Program& program = *program_;
  const std::u32string text = utf8_code_points(input);
  std::vector<std::vector<bool>> tables(program.looks.size());
  Sweep sweep(program, text, tables);
  for (int index : program.look_order) {
    const Lookaround& look = program.looks[index];
    // Behind: the positions where a match of its body ends; ahead: where one begins.
    tables[index] = look.behind ? sweep.run(false, look.start, look.accept) : sweep.run(true, look.accept, look.start);
  }
  const std::vector<bool> ends = sweep.run(false, program.start, program.accept);
  return std::find(ends.begin(), ends.end(), true) != ends.end();
}

}  // namespace webshell
