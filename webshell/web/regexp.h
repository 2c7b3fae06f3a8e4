#pragma once
// ECMAScript regular expressions with the "u" flag, the kind the URL Pattern standard
// compiles its components into. The syntax is checked as strictly as a browser checks it;
// matching runs the pattern as an automaton over the input's code points, so a test takes
// time in proportion to the input's length times the pattern's size, whatever the pattern:
// nothing backtracks and nothing recurses per character.
//
// Not supported, and refused when compiled: back-references (\1, \k<name>), which no
// automaton can follow, and Unicode property escapes (\p{...}), which would need the
// Unicode character database. Patterns are also refused past a size and nesting limit.
#include <memory>
#include <string_view>

#include "webshell/result.h"

namespace webshell {

class Regexp {
 public:
  // The pattern as UTF-8 text, without slashes or flags.
  static Result<Regexp> compile(std::string_view pattern);

  // Whether the pattern matches anywhere in the UTF-8 input, as RegExp.prototype.test.
  bool test(std::string_view input) const;

  // The work that compiling took, in steps: nodes parsed, class ranges merged, group names
  // compared, calls of the automaton's builder. Tests bound it by the pattern's size.
  std::size_t compile_steps() const;

  struct Program;

 private:
  std::shared_ptr<const Program> program_;
};

}  // namespace webshell
