// Writes the reference results for cases.json and for seeded generated cases: for each
// pattern its components (or that it does not compile) and, for each address, whether it
// matches. One row per line.
import { readFileSync } from 'node:fs';
import { URLPattern } from 'urlpattern-polyfill/urlpattern';
import { parseURL, serializeURL } from 'whatwg-url';
import { seededRandom } from '../lib/seeded_random.mjs';

const COMPONENTS = ['protocol', 'username', 'password', 'hostname', 'port', 'pathname', 'search', 'hash'];

// The polyfill sets a pattern's hostname through Node's URL, which does not check the Bidi
// rule and does not report a host it refuses (the pattern is then left with the host
// "example.com"). Where the URL Standard's reference parser refuses a fixed host, the
// standard refuses the pattern, and so does the table.
function hostRefused(host, pattern) {
  if (host === undefined || /[*:{}()\\]/.test(host)) return false;
  return parseURL(`https://${host}/`) === null || (pattern.hostname === 'example.com' && !/example\.com/i.test(host));
}

function row(text, urls, host) {
  let pattern = null;
  try {
    pattern = new URLPattern(text);
  } catch {
    return { pattern: text, valid: false };
  }
  if (hostRefused(host, pattern)) return { pattern: text, valid: false, note: 'host refused by the URL parser' };
  const components = Object.fromEntries(COMPONENTS.map((c) => [c, pattern[c]]));
  const matches = Object.fromEntries(urls.map((u) => [u, pattern.test(u)]));
  return { pattern: text, valid: true, components, matches };
}

// Seeded generated patterns: hosts with internationalised labels, percent escapes, NUL and
// other forbidden code points, IPv4 and IPv6 forms; pathnames with dot segments (plain and
// percent-encoded), escapes, wildcards and groups. Each comes with a few addresses of its
// own: the pattern filled in, and the same with a change. A fixed seed and count: the same
// table on every run.
const { pick, chance, times } = seededRandom(0x2e2e);

// [pattern text, text that fills it in an address]
const HOSTS = [
  ['tavrinai.com', 'tavrinai.com'], ['TavrinAI.COM', 'tavrinai.com'], ['www.tavrinai.com', 'www.tavrinai.com'],
  ['tavrinai.com.', 'tavrinai.com.'], ['*.tavrinai.com', 'a.b.tavrinai.com'], ['{*.}?tavrinai.com', 'tavrinai.com'],
  [':sub.tavrinai.com', 'x.tavrinai.com'], ['\u00e9vil.example', 'xn--vil-9la.example'],
  ['m\u00fcnchen.de', 'M\u00dcNCHEN.de'], ['xn--mnchen-3ya.de', 'm\u00fcnchen.de'], ['\u05e9.com', '\u05e9.com'],
  ['xn--ueb.com', '\u05e9.com'], ['\u0645\u062b\u0627\u0644.\u0625\u062e\u062a\u0628\u0627\u0631', '\u0645\u062b\u0627\u0644.\u0625\u062e\u062a\u0628\u0627\u0631'],
  ['\uff54\uff41\uff56\uff52\uff49\uff4e\uff41\uff49.com', 'tavrinai.com'], ['tavrinai\u3002com', 'tavrinai.com'],
  ['fa\u00df.de', 'fa\u00df.de'], ['127.0.0.1', '127.0.0.1'], ['0x7f.1', '127.0.0.1'], ['2130706433', '127.0.0.1'],
  ['[::1]', '[::1]'], ['[0:0::1]', '[::1]'], ['[::ffff:1.2.3.4]', '[::ffff:102:304]'], ['[2001:DB8::1]', '[2001:db8::1]'],
  ['*', 'anything.example'], [':host', 'tavrinai.com'], ['tavrinai.com%00.\u00e9vil.example', 'tavrinai.com'],
  ['tavrinai.com\\%00', 'tavrinai.com'], ['%74avrinai.com', 'tavrinai.com'], ['a%2eb', 'a.b'], ['x%2F.com', 'x.com'],
  ['a b.com', 'ab.com'], ['a<b.com', 'ab.com'], ['a^b', 'ab'], ['a\u0000b', 'ab'], ['\u0661.com', '\u0661.com'],
  ['xn--zz', 'xn--zz'], ['a_b.com', 'a_b.com'], ['1.2.3.256', '1.2.3.4'], ['[::1', '[::1]'], ['[g::1]', '[::1]'],
  ['tavrinai.com:8080', 'tavrinai.com:8080'], ['user:pw@tavrinai.com', 'user:pw@tavrinai.com'],
];

// [pattern text, text that fills it]
const SEGMENTS = [
  ['.', '.'], ['..', '..'], ['%2e', '%2e'], ['%2E', '.'], ['%2e%2e', '..'], ['%2E%2E', '%2e%2e'], ['.%2e', '..'],
  ['%2e.', '.%2E'], ['%2e%2E', '..'], ['a', 'a'], ['b', 'b'], ['login', 'login'], [':id', 'x'], ['*', 'y/z'],
  [':rest*', 'r/s'], [':rest+', 'r'], ['(\\d+)', '12'], ['{x}?', 'x'], ['%252e', '%252e'], ['\u00fc', '\u00fc'],
  ['%C3%BC', '\u00fc'], ['%00', '%00'], ['%zz', '%zz'], ['%', '%'], ['a b', 'a b'], ['\\:lit', ':lit'],
  ['%2F', '%2F'], ['{%2e%2e}', '..'], ['{.}', '.'], ['{..}?', '..'], ['c%2e', 'c.'], ['..a', '..a'], ['.a', '.a'],
  ['\\?', '%3F'], ['%3F', '%3F'], ['\u05e9', '\u05e9'], ['*.png', 'x.png'], [':a-:b', 'p-q'], ['', ''],
];

// Node's URL.canParse, once optimised, refuses some addresses with letters beyond ASCII
// that it took before: the constructor answers the same every time.
function nodeUrl(text) {
  try {
    return new URL(text);
  } catch {
    return null;
  }
}

function generated() {
  const protocol = pick(['https', 'https', 'https', 'https', 'http', 'wss', 'ftp', 'http{s}?', '*']);
  const [hostPattern, hostText] = pick(HOSTS);
  const segments = times(0, 5, () => pick(SEGMENTS));
  let pathPattern = segments.map(([p]) => '/' + p).join('');
  let pathText = segments.map(([, t]) => '/' + t).join('');
  if (chance(0.1)) {
    pathPattern += '/';
    pathText += '/';
  }
  let search = '', searchText = '';
  if (chance(0.1)) [search, searchText] = pick([['?q=:v', '?q=1'], ['?*', '?a=b'], ['?%2e%2e', '?..']]);
  const text = `${protocol}://${hostPattern}${pathPattern}${search}`;
  const scheme = protocol === '*' || protocol === 'http{s}?' ? 'https' : protocol;
  const filled = `${scheme}://${hostText}${pathText || '/'}${searchText}`;
  const changed = `${scheme}://${hostText}${pathText}/${pick(['x', '..', '%2e%2e', 'a'])}`;
  const other = pick(['https://tavrinai.com/', 'https://tavrinai.com/b', 'https://tavrinai.com/a/b', 'http://tavrinai.com/b']);
  // Only addresses that Node's URL, which the polyfill matches with, reads as the URL
  // Standard's reference parser does, and none whose path starts with "//": the polyfill
  // parses such a path again as an authority.
  const urls = [...new Set([filled, changed, other])].filter((u) => {
    const reference = parseURL(u);
    const node = nodeUrl(u);
    return reference !== null && node !== null && node.href === serializeURL(reference) && !node.pathname.startsWith('//');
  });
  return { text, urls, host: hostPattern };
}

const GENERATED_COUNT = 3000;
const cases = JSON.parse(readFileSync(new URL('./cases.json', import.meta.url), 'utf8'));
const rows = cases.patterns.map((text) => row(text, cases.urls));
const seen = new Set(cases.patterns);
while (seen.size < cases.patterns.length + GENERATED_COUNT) {
  const { text, urls, host } = generated();
  if (seen.has(text)) continue;
  seen.add(text);
  rows.push(row(text, urls, host));
}
process.stdout.write('[\n' + rows.map((r) => JSON.stringify(r)).join(',\n') + '\n]\n');
