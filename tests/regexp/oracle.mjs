// Writes what JavaScript's RegExp says, with the "u" flag, for the regular-expression unit
// test to check our engine against:
// - expected.json: for each pattern below, whether it is accepted and, when it is, which of
//   the inputs it finds a match in;
// - webshell/web/unicode_identifiers.inc: the code points that may begin and continue a
//   group name.
//   node oracle.mjs            (rewrite them)
//   node oracle.mjs --check    (exit 1 when one is stale)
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
  '(?<a>x)(?<a>y)', '(?<a>x)|(?<a>y)', '(?:a', '(?i:a)', '(?x)', '\\', 'a\\', '\\-', '\\a', '\\e', '\\ ', '\\c',
  '\\c1', '\\x1', '\\xg0', '\\u12', '\\u{110000}', '\\u{}', '\\u{12', '\\01', '\\00', '[z-a]', '[\\d-z]', '[a-\\d]',
  '[\\w-]', '[\\1]', '[\\k]', '[\\c]', '[', '[a', '[\\', '(?=a)*', '(?!a)+', '(?<=a)+', '(?<!a){2}', '^*', '$+', '\\b*',
  '\\B{2}', '\\k<a>', '\\k', '\\8',
  // counts: their order is checked before they are cut to what is built; V8 reads a count
  // past 2^31 - 1 as 2^31 - 1
  '(?:){200000,100000}', '(?:){100001,100000}', '(?:){2147483647,2147483646}', '(?:){99999999999999999999,1}',
  '(?:){2147483648,2147483647}', '(?:){99999999999999999999,99999999999999999998}', '(?:){0,99999999999999999999}',
  '(?:){5000000000,705032705}',
  // repeated bodies that match only the empty text
  '(?:(?:(?:){99999}){99999}){99999}', '(?:(?:a{0}){99999}){99999}b', '(?:|(?:)|){99999}a', '(?:)+?$', '^(?:a{0,0})*$',
  // group names are identifiers
  '(?<×>x)', '(?<€>x)', '(?<\u0301>x)', '(?<\\u0301>x)', '(?<a\u0301>x)', '(?<a\\u0301>x)', '(?<·>x)', '(?<a·>x)',
  '(?<℘>x)', '(?<゛>x)', '(?<ℇ>x)', '(?<a\u200c>x)', '(?<\u200c>x)', '(?<\\ud800>x)', '(?<\\ud835\\udc9c>x)',
  '(?<\\u{1d49c}>x)', '(?<𝒜>x)', '(?<a\u2028>x)', '(?<a\ufeff>x)', '(?<a b>x)', '(?<a9>x)', '(?<٩>x)', '(?<a٩>x)',
  '(?<ab\\u0063>x)', '(?<ا>x)', '(?<中文>x)',
  // accepted by the language, refused by this engine (see regexp.h)
  '\\p{L}', '\\P{Lu}', '(a)\\1', '(?<n>a)\\k<n>', '(a)(b)\\2',
];

const inputs = [
  '', 'a', 'b', 'c', 'ab', 'abc', 'aab', 'aaa', 'aac', 'ba', 'xy', 'xyz', 'x', 'yx', 'foo', 'foo bar', 'afoo', 'a/b',
  '/x', '/', '/12', '/x/y', 'b/', '123', 'A', '_', 'a-b', '\t', '\n', 'é', '😀', 'https', 'http', 'tavrinai.com',
  'www.tavrinai.com', 'a.b.tavrinai.com', '(', ']', '$^',
];

function judge(pattern, inputs) {
  let regexp;
  try {
    regexp = new RegExp(pattern, 'u');
  } catch {
    return { pattern, valid: false };
  }
  return { pattern, valid: true, matches: inputs.filter((input) => regexp.test(input)) };
}

const table = patterns.map((pattern) => judge(pattern, inputs));

// ---- group names ----

// The code points that begin (ID_Start) and continue (ID_Continue) an identifier, as ranges;
// "$", "_" and the two joiners are added in the engine.
function identifierRanges(property) {
  const regexp = new RegExp('^\\p{' + property + '}$', 'u');
  const ranges = [];
  for (let c = 0; c <= 0x10ffff; c++) {
    if (!regexp.test(String.fromCodePoint(c))) continue;
    const last = ranges[ranges.length - 1];
    if (last && last[1] === c - 1) last[1] = c;
    else ranges.push([c, c]);
  }
  return ranges;
}

function identifierTable() {
  const hex = (c) => '0x' + c.toString(16).toUpperCase();
  const array = (name, ranges) => {
    const lines = [];
    for (let i = 0; i < ranges.length; i += 6)
      lines.push('    ' + ranges.slice(i, i + 6).map(([lo, hi]) => `{${hex(lo)}, ${hex(hi)}}`).join(', ') + ',');
    return `constexpr std::pair<char32_t, char32_t> ${name}[] = {\n${lines.join('\n')}\n};\n`;
  };
  const version = process.versions.unicode;
  return `// Written by tests/regexp/oracle.mjs from the Unicode ${version} data of Node.js; do not edit.\n` +
    '// The code points that begin (ID_Start) and continue (ID_Continue) an identifier.\n' +
    array('ID_START', identifierRanges('ID_Start')) + array('ID_CONTINUE', identifierRanges('ID_Continue'));
}

// ---- writing or checking ----

const outputs = [
  ['./expected.json', JSON.stringify({ inputs, table }, null, 1) + '\n'],
  ['../../webshell/web/unicode_identifiers.inc', identifierTable()],
];
let stale = false;
for (const [name, text] of outputs) {
  const file = new URL(name, import.meta.url);
  if (!process.argv.includes('--check')) writeFileSync(file, text);
  else if (readFileSync(file, 'utf8') !== text) {
    console.error(name + ' is stale: run node oracle.mjs');
    stale = true;
  }
}
if (stale) process.exit(1);
if (process.argv.includes('--check')) console.log('regular-expression tables are current');
