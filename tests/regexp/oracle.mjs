// Writes expected.json: for each pattern below, whether JavaScript's RegExp accepts it with
// the "u" flag and, when it does, which of the inputs it finds a match in. The regular-
// expression unit test checks our engine against that table.
//   node oracle.mjs            (rewrite the table)
//   node oracle.mjs --check    (exit 1 when the table is stale)
import { readFileSync, writeFileSync } from 'node:fs';

const patterns = [
  // plain text, alternation, quantifiers
  '', 'a', 'abc', 'a|b', 'ab|', '|', 'a*', 'a+', 'a?', 'a+?', 'a*?', 'a??', 'a{2}', 'a{2,}', 'a{2,3}', 'a{0}',
  'a{1,1}?', 'a{0,2}b', '(?:ab)+', '(a|b)*c', '(?:a|b|)*', '(a*)*b', '(?:a*)*$', '(?:)*', 'x{3}|y',
  // anchors and word boundaries
  '^a$', '^$', '^', '$', '^ab', 'b$', '\\bfoo\\b', '\\Bo', '\\b', 'a\\B', '^(?:a|b)$',
  // classes
  '.', '.*', '^.+$', '[abc]', '[^abc]', '[a-z]+', '[]', '[^]', '[-a]', '[a-]', '[a-b-c]', '[--a]', '[\\b]',
  '[\\-]', '[\\]]', '[\\d_]', '[^\\d]', '[\\D]', '[\\s\\S]', '[.]', '[$^]', '[à-ÿ]+', '^[^/]+?$', '[^\\/]+?',
  '\\d+', '\\D', '\\w+', '\\W', '\\s', '\\S',
  // escapes
  '\\u0041', '\\u{1F600}', '\\uD83D\\uDE00', '\\u{41}', '\\x41', '\\t', '\\n', '\\cJ', '\\cj', '\\0', '\\/', '\\.',
  '\\*', '\\(\\)', '\\[\\]', '\\{\\}', '\\|', '\\^\\$', 'é', '😀',
  // groups and lookarounds
  '(?<name>x)y', '(?<$a_1>x)', '(?<é>x)', '(x)(y)', '(?=a)\\w', '(?!a)\\w+', '(?<=a)b', '(?<!a)b', '^(?:(?!/).)*$',
  'x(?=y(?<=xy))', '(?=(?!b)a)a', '^(?=.*b).*c$', '(?<=^|/)b', 'a(?!$)',
  // what URL patterns generate
  '^(?:\\/([^\\/]+?))$', '^(?:\\/(.*))$', '^(?:(https))$', '^(?:\\/(\\d+))$', '^(?:\\/(?:([^\\/]+?))?)$',
  '^(?:\\/((?:[^\\/]+?)(?:\\/(?:[^\\/]+?))*))?$', '^(?:([^\\.]+?)\\.)?tavrinai\\.com$',
  // refused by the language
  't**', '(t**********h)s', 'a**', 'a*??', 'a{2,1}', 'a{,3}', 'a{', 'a{1', 'a{1,', '{', '}', ']', 'a{1}{2}', '*',
  '+a', '?', 'a|*', '(*)', '(', ')', 'a)', '(a', '(?', '(?<', '(?<a', '(?<>x)', '(?<1a>x)', '(?<a-b>x)',
  '(?<a>x)(?<a>y)', '(?:a', '(?i:a)', '(?x)', '\\', 'a\\', '\\-', '\\a', '\\e', '\\ ', '\\c', '\\c1', '\\x1',
  '\\xg0', '\\u12', '\\u{110000}', '\\u{}', '\\u{12', '\\01', '\\00', '[z-a]', '[\\d-z]', '[a-\\d]', '[\\w-]',
  '[\\1]', '[\\k]', '[\\c]', '[', '[a', '[\\', '(?=a)*', '(?!a)+', '(?<=a)+', '(?<!a){2}', '^*', '$+', '\\b*',
  '\\B{2}', '\\k<a>', '\\k', '\\8',
  // accepted by the language, refused by this engine (see regexp.h)
  '\\p{L}', '\\P{Lu}', '(a)\\1', '(?<n>a)\\k<n>', '(a)(b)\\2',
];

const inputs = [
  '', 'a', 'b', 'c', 'ab', 'abc', 'aab', 'aaa', 'aac', 'ba', 'xy', 'xyz', 'x', 'yx', 'foo', 'foo bar', 'afoo', 'a/b',
  '/x', '/', '/12', '/x/y', 'b/', '123', 'A', '_', 'a-b', '\t', '\n', 'é', '😀', 'https', 'http', 'tavrinai.com',
  'www.tavrinai.com', 'a.b.tavrinai.com', '(', ']', '$^',
];

const table = patterns.map((pattern) => {
  let regexp;
  try {
    regexp = new RegExp(pattern, 'u');
  } catch {
    return { pattern, valid: false };
  }
  return { pattern, valid: true, matches: inputs.filter((input) => regexp.test(input)) };
});
const text = JSON.stringify({ inputs, table }, null, 1) + '\n';
const file = new URL('./expected.json', import.meta.url);
if (process.argv.includes('--check')) {
  if (readFileSync(file, 'utf8') !== text) {
    console.error('expected.json is stale: run node oracle.mjs');
    process.exit(1);
  }
  console.log('regular-expression table is current');
} else {
  writeFileSync(file, text);
}
