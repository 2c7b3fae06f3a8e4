// Writes what JavaScript's RegExp says, with the "u" flag, for the regular-expression unit
// test to check our engine against:
// - expected.json: for each pattern below, whether it is accepted and, when it is, which of
//   the inputs it finds a match in;
// - generated.json: the same for patterns made up at random from a fixed seed, each with
//   inputs of its own, one case per line;
// - webshell/web/unicode_identifiers.inc: the code points that may begin and continue a
//   group name.
//   node oracle.mjs            (rewrite them)
//   node oracle.mjs --check    (exit 1 when one is stale)
import { readFileSync, writeFileSync } from 'node:fs';
import { seededRandom } from '../lib/seeded_random.mjs';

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

// ---- generated cases ----

const SEED = 20;
const COUNT = 3000;

const random = seededRandom(SEED);

// What inputs are made of: a few letters, the characters URL patterns split on, one letter
// outside ASCII and one outside the BMP.
const ALPHABET = ['a', 'b', 'c', 'A', '_', '1', '/', '.', '-', ' ', '\n', 'é', '😀'];
const LITERALS = ['a', 'b', 'c', 'A', '_', '1', '-', ' ', 'é', '😀', '\\/', '\\.', '\\-', '\\*', '\\(', '\\u0061',
  '\\u{1F600}', '\\uD83D\\uDE00', '\\x61', '\\n', '\\cJ', '\\t', '\\0', '\\$', '\\^', '\\]', '\\|'];
const ESCAPES = ['\\d', '\\D', '\\w', '\\W', '\\s', '\\S'];
// Characters of a class as written, with the code points they stand for.
const CLASS_CHARS = {
  'a': 0x61, 'b': 0x62, 'c': 0x63, 'z': 0x7a, 'A': 0x41, '_': 0x5f, '0': 0x30, '9': 0x39, '/': 0x2f, '.': 0x2e,
  '-': 0x2d, '^': 0x5e, 'é': 0xe9, '😀': 0x1f600, '\\-': 0x2d, '\\]': 0x5d, '\\b': 0x08, '\\/': 0x2f,
  '\\u0062': 0x62, '\\x2e': 0x2e, '\\n': 0x0a,
};
const CLASS_TEXTS = Object.keys(CLASS_CHARS);
const NAMES = ['n', 'x1', '$', '_a', 'é', 'ℇ', '℘', 'a\u200c', '\\u0061b', '\\u{1d49c}', '𝒜', '·a', '1a', 'a-b', '×',
  '\\u0301', 'a\\u0301', '٩', 'a٩'];

// A pattern as a tree; each node knows its text and how to make a string it matches
// (lookarounds and assertions aside).
function makePattern() {
  let lookarounds = 0;
  const names = [];
  const disjunction = (depth) => {
    const count = random.chance(0.7) ? 1 : 2 + random.below(2);
    const alternatives = Array.from({ length: count }, () => sequence(depth));
    return {
      text: alternatives.map((a) => a.text).join('|'),
      sample: () => random.pick(alternatives).sample(),
    };
  };
  const sequence = (depth) => {
    const terms = Array.from({ length: random.below(depth === 0 ? 5 : 4) }, () => term(depth));
    return { text: terms.map((t) => t.text).join(''), sample: () => terms.map((t) => t.sample()).join('') };
  };
  const term = (depth) => {
    const roll = random.below(20);
    if (roll === 0) return { text: random.pick(['^', '$', '\\b', '\\B']), sample: () => '' };
    if (roll === 1 && depth < 3 && lookarounds < 4) {
      lookarounds++;
      const body = disjunction(depth + 1);
      return { text: random.pick(['(?=', '(?!', '(?<=', '(?<!']) + body.text + ')', sample: () => '' };
    }
    const item = atom(depth);
    return random.chance(0.35) ? quantified(item) : item;
  };
  // Each with the counts its samples take; {3,1} is out of order, so refused.
  const quantified = (item) => {
    const [text, min, max] = random.pick([
      ['*', 0, 2], ['+', 1, 3], ['?', 0, 1], ['{0}', 0, 0], ['{1}', 1, 1], ['{2}', 2, 2], ['{3}', 3, 3], ['{0,}', 0, 2],
      ['{2,}', 2, 3], ['{0,1}', 0, 1], ['{1,3}', 1, 3], ['{2,2}', 2, 2], ['{3,1}', 0, 0],
    ]);
    const lazy = random.chance(0.3) ? '?' : '';
    return {
      text: item.text + text + lazy,
      sample: () => {
        const times = min + random.below(max - min + 1);
        return Array.from({ length: times }, () => item.sample()).join('');
      },
    };
  };
  // An atom that stands for one character: its samples are the alphabet's characters it matches.
  // One the language refuses makes the whole pattern invalid: its samples are any characters.
  const single = (text) => {
    let fits = [];
    try {
      const regexp = new RegExp('^(?:' + text + ')$', 'u');
      fits = ALPHABET.filter((c) => regexp.test(c));
    } catch {}
    return { text, sample: () => (fits.length ? random.pick(fits) : random.pick(ALPHABET)) };
  };
  const characterClass = () => {
    const items = Array.from({ length: random.below(4) }, () => {
      if (random.chance(0.25)) return random.pick(ESCAPES);
      const first = random.pick(CLASS_TEXTS);
      if (!random.chance(0.3)) return first;
      // Mostly in order; a range out of order is refused.
      const ends = [first, random.pick(CLASS_TEXTS)];
      if (random.chance(0.8)) ends.sort((x, y) => CLASS_CHARS[x] - CLASS_CHARS[y]);
      return ends.join('-');
    });
    return (random.chance(0.3) ? '[^' : '[') + items.join('') + ']';
  };
  const atom = (depth) => {
    const roll = random.below(depth < 3 ? 10 : 7);
    if (roll < 3) return single(random.pick(LITERALS));
    if (roll === 3) return single('.');
    if (roll === 4) return single(random.pick(ESCAPES));
    if (roll < 7) return single(characterClass());
    const body = disjunction(depth + 1);
    let opener = random.pick(['(', '(?:', '(?:', '(?<']);
    if (opener === '(?<') {
      // Mostly a fresh name; now and then one already taken.
      const name = names.length && random.chance(0.1) ? random.pick(names) : random.pick(NAMES) + names.length;
      names.push(name);
      opener += name + '>';
    }
    return { text: opener + body.text + ')', sample: body.sample };
  };
  return disjunction(0);
}

// A slip of the pen: a character of the syntax put in, or one taken out.
function mistype(text) {
  const chars = [...text];
  const at = random.below(chars.length + 1);
  if (random.chance(0.5) || chars.length === 0)
    chars.splice(at, 0, random.pick(['(', ')', '[', ']', '{', '}', '|', '*', '+', '?', '\\', '-', ',', '<', '>', '2']));
  else chars.splice(at, 1);
  return chars.join('');
}

function randomInput() {
  return Array.from({ length: random.below(7) }, () => random.pick(ALPHABET)).join('');
}

// What this engine refuses although the language has it (see regexp.h).
const UNSUPPORTED = /\\[1-9kpP]/;

function generatedCases() {
  const cases = [];
  while (cases.length < COUNT) {
    const tree = makePattern();
    // Some in the frame URL patterns put every component's pattern in.
    let pattern = random.chance(0.25) ? '^(?:' + tree.text + ')$' : tree.text;
    if (random.chance(0.2)) pattern = mistype(pattern);
    // Short inputs: a backtracking engine takes time exponential in their length on some of
    // these patterns.
    const short = (text) => [...text].slice(0, 10).join('');
    const samples = [tree.sample(), tree.sample(), mistype(tree.sample())].map(short);
    const inputs = [...new Set([...samples, randomInput(), randomInput(), ...(random.chance(0.25) ? [''] : [])])];
    const row = judge(pattern, inputs);
    if (row.valid && UNSUPPORTED.test(pattern)) continue;
    cases.push(row.valid ? { pattern, valid: true, inputs, matches: row.matches } : { pattern, valid: false });
  }
  return cases;
}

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
  ['./generated.json', '[\n' + generatedCases().map((row) => JSON.stringify(row)).join(',\n') + '\n]\n'],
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
