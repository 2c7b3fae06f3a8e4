// Writes url_cases.inc: how the reference parser (the npm package whatwg-url) parses each
// input below. The URL parser's unit test compares our parser against that table.
//   cd tests/url && npm ci && node generate.mjs          (rewrite the table)
//   node generate.mjs --check                             (exit 1 when the table is stale)
import { parseURL, serializeURL, serializeHost } from 'whatwg-url';
import { toASCII, toUnicode } from 'tr46';
import { readFileSync, writeFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { seededRandom } from '../lib/seeded_random.mjs';

const handPicked = [
  // schemes and case
  'HTTPS://TavrinAI.COM/Login', 'HtTp://EXAMPLE.com', 'https://tavrinai.com', 'https://tavrinai.com/',
  'https://tavrinai.com/buddy-float?off=1', 'https://tavrinai.com/buddy-float/', 'https://tavrinai.com/buddy-float#x',
  'https://tavrinai.com/login?next=%2Fhome', 'https://a.b.c.tavrinai.com/deep/path', 'https://eviltavrinai.com/',
  'https://tavrinai.com./', 'https://tavrinai.com../', 'https://.tavrinai.com/', 'https://tavrinai.com.evil.example/',
  'tavrin://tavrin.localhost/index.html', 'TAVRIN://Tavrin.LocalHost/index.html', 'tavrin://localhost/',
  'http://tavrin.localhost/index.html', 'about:blank', 'ABOUT:BLANK', 'about:srcdoc',
  'blob:https://tavrinai.com/550e8400-e29b-41d4-a716-446655440000', 'data:text/html,<b>hi</b>',
  'data:text/plain;base64,SGk=', 'mailto:someone@example.com', 'MAILTO:Someone@Example.COM?subject=Hi there',
  'tel:+201234567890', 'tel:+20 123 456', 'file:///etc/passwd', 'file:///C:/Windows/win.ini', 'FILE:///c|/x',
  'file://localhost/etc/hosts', 'file://server/share/x', 'file:C:/x', 'file:/x/../../y', 'file://C:/x', 'file:///',
  'file:', 'file:.//p', 'file:///C:/../..', 'file:///C|', 'file://LOCALHOST/x',
  'ftp://tavrinai.com/file.txt', 'ftp://ftp.example.com:21/x', 'ftp://x:2121/', 'ws://a:80/', 'wss://a:443/x', 'wss://a:80/',
  'javascript:alert(1)', 'JavaScript:void(0)', 'chrome://settings', 'intent://scan/#Intent;scheme=zxing;end',
  'custom-proto:payload', 'x-y+z.w:stuff', 'view-source:https://tavrinai.com/',
  // ports
  'https://tavrinai.com:443/', 'https://tavrinai.com:8443/a', 'http://tavrinai.com:80/', 'http://tavrinai.com:443/',
  'https://tavrinai.com:0/', 'https://tavrinai.com:65535/', 'https://tavrinai.com:65536/', 'https://tavrinai.com:00443/',
  'https://tavrinai.com:/', 'https://tavrinai.com:x/', 'https://tavrinai.com:99999999999999999999/', 'foo://h:12/',
  'https://tavrinai.com:443', 'https://tavrinai.com:1a/', 'https://[::1]:443/', 'https://[::1]:8080/',
  // user info
  'https://user:pass@tavrinai.com/', 'https://user@tavrinai.com/', 'https://:pass@tavrinai.com/', 'https://@tavrinai.com/',
  'https://a@b@tavrinai.com/', 'https://tavrinai.com@evil.example/', 'https://evil.example@tavrinai.com/',
  'https://us er:pa ss@x.com/', 'https://u:p:q@x.com/', 'https://ü:ß@x.com/', 'https://u%40:p@x.com/', 'https://:@x.com/',
  'https://user:pass@/', 'https://a:b@c:d@x.com/', 'https://tavrinai.com\\@evil.example/', 'https://x.com:@/',
  'https://u;=[]^|@x.com/', 'foo://user:pw@host/',
  // backslashes and slashes
  'https:\\\\tavrinai.com\\login', 'https:/tavrinai.com/', 'https:tavrinai.com/', 'https:///tavrinai.com/',
  'https:\\/\\/tavrinai.com/', 'http:\\\\evil.example\\tavrinai.com', 'https://tavrinai.com\\buddy-float',
  'foo:\\\\host\\x', 'foo://host\\x', 'foo:/\\x', 'https:////tavrinai.com//a//b',
  // paths
  'https://x.com/a/./b/../c', 'https://x.com/a/%2e/b/%2E%2e/c', 'https://x.com/..', 'https://x.com/../../a',
  'https://x.com/a/..', 'https://x.com/a/.', 'https://x.com/a/%2e%2E', 'https://x.com/.%2e/x', 'https://x.com/a b',
  'https://x.com/a"b<c>d`e{f}g^h|i', 'https://x.com/ü', 'https://x.com/%7Euser', 'https://x.com/%zz', 'https://x.com/a%',
  'https://x.com/a?b?c', 'https://x.com/a#b#c', 'https://x.com/a/../../..', 'https://x.com//', 'https://x.com/;a=b',
  'https://x.com/\u00e9t\u00e9', 'https://x.com/\u{1F600}', 'https://x.com/LOGIN', 'https://x.com/Login/',
  'foo:/a/../b', 'foo:/.//p', 'foo:////x', 'web+x:/a/./b', 'foo://h/a/./b', 'foo://h', 'foo://', 'foo:///x',
  // queries and fragments
  'https://x.com/?a=1&b=2', 'https://x.com/?', 'https://x.com/#', 'https://x.com/?#', "https://x.com/?q='x'",
  "foo://x/?q='x'", 'https://x.com/?q="x" <y>', 'https://x.com/?q=\u00fc', 'https://x.com/#a b"c<d>e`f',
  'https://x.com/#\u00fc', 'https://x.com/?a#b?c', 'https://x.com/path?off=1#frag', 'mailto:x?y#z',
  // opaque paths
  'mailto:a b', 'mailto:a b ?x', 'mailto:a b #x', 'data:a  b', 'sc:\u00fc', 'sc:\u0001', 'sc:a%20b',
  'urn:isbn:0451450523', 'news:comp.infosystems.www.servers.unix', 'a:', 'a:?x', 'a:#x',
  // whitespace and control characters
  '  https://tavrinai.com/  ', '\u0000https://x.com/\u001f', 'ht\ttps://x.com/', 'https://x\n.com/', 'https://x.com/a\rb',
  'https://x .com/', ' \t\n', '', 'https:// x.com/', 'https://x.com/\u007f',
  // invalid and relative
  '//tavrinai.com/', '/login', 'login', '?x', '#x', ':x', '1http://x.com/', 'ht tp://x.com/', 'http//x.com',
  'https://', 'https:', 'https:/', 'https://?x', 'https://#x', 'https:// /', 'http://[/', 'http://a[b]/',
  // hosts: forbidden code points and percent-encoding
  'https://a<b.com/', 'https://a>b.com/', 'https://a^b.com/', 'https://a|b.com/', 'https://a%b.com/',
  'https://a%25b.com/', 'https://%41.com/', 'https://%74avrinai.com/', 'https://tavrinai%2Ecom/', 'https://x%00.com/',
  'https://x%2F.com/', 'https://x%3A.com/', 'https://%ef%bc%85/', 'https://%zz.com/', 'https://a_b.com/',
  'https://a*b.com/', 'https://a$b.com/', 'https://a,b.com/', 'https://-x-.com/', 'https://x..y.com/',
  'foo://a<b/', 'foo://a%b/', 'foo://a b/', 'foo://a^b/', 'foo://ü.com/', 'foo://EXAMPLE.com/', 'foo://a%C3%BC/',
  'https://a\u0000b/', 'https://\u0080/',
  // hosts: internationalised
  'https://m\u00fcnchen.de/', 'https://M\u00dcNCHEN.DE/', 'https://xn--mnchen-3ya.de/', 'https://XN--MNCHEN-3YA.de/',
  'https://fa\u00df.de/', 'https://\u0645\u062b\u0627\u0644.\u0625\u062e\u062a\u0628\u0627\u0631/',
  'https://\u65e5\u672c.jp/', 'https://\uff54\uff41\uff56\uff52\uff49\uff4e\uff41\uff49.com/',
  'https://tavrinai\u3002com/', 'https://g\u043e\u043egle.com/', 'https://\u0261oogle.com/', 'https://xn--/',
  'https://xn--a.com/', 'https://m%C3%BCnchen.de/', 'https://\ufffd.com/', 'https://a\u200db.com/',
  // hosts: a NUL on the way to the IDNA conversion
  'https://tavrinai.com%00.\u00e9vil.example/x', 'https://tavrinai.com%00.xn--4db.example/x', 'https://%00\u00e9/',
  'https://\u00e9%00/', 'https://tavrinai.com\u0000.\u00e9vil.example/x',
  // hosts: forbidden code points that the conversion's normalisation composes into allowed ones
  'https://<\u0338/', 'https://>\u0338/', 'https://<\u00ad\u0338/', 'https://>\u00ad\u0338/', 'https://%3C%CC%B8/',
  'https://a.<\u0338.com/', 'https://<\u0338\u00e9/', 'https://<\u0301/',
  // hosts: the Bidi rule
  'https://\u05e9.com/', 'https://a\u05e9.com/', 'https://\u05e9a.com/', 'https://1\u05e9.com/', 'https://\u05e91.com/',
  'https://\u05e9.1com/', 'https://\u0634\u0031\u0661.com/', 'https://\u0634\u0661.com/', 'https://\u05e9\u0591.com/',
  'https://\u0591\u05e9.com/', 'https://xn--a-gjc.com/', 'https://xn--4db.a1/', 'https://\u05e9.a\u0661/',
  'https://\u05e9\u200f.com/', 'https://\u05e9-.com/', 'https://\u05e9.com./', 'https://\u0661.com/',
  'https://\u06f1.com/', 'https://a\u06f1.com/', 'https://\u05e9.tavrinai.com/',
  // hosts: IPv4 forms
  'http://127.0.0.1/', 'http://127.1/', 'http://0x7f.1/', 'http://0177.0.0.1/', 'http://2130706433/',
  'http://0x7f000001/', 'http://017700000001/', 'http://127.0.0.1./', 'http://127.0.0.1../', 'http://1.2.3.4.5/',
  'http://256.0.0.1/', 'http://1.2.3.256/', 'http://1.2.65536/', 'http://1.65535/', 'http://4294967295/',
  'http://4294967296/', 'http://0x100000000/', 'http://0x/', 'http://0xg/', 'http://09/', 'http://08.0.0.1/',
  'http://1.2.3.09/', 'http://x.1/', 'http://1.x/', 'http://x.0x1/', 'http://999999999999999999999/',
  'http://0..0x300/', 'http://%30%78%37%66.1/', 'http://\uff11\uff12\uff17.0.0.1/', 'foo://127.1/', 'http://1.2.3.4:99/',
  'http://0/', 'http://00x1/', 'http://.1.2.3/',
  // hosts: IPv6 forms
  'http://[::1]/', 'http://[::]/', 'http://[0:0:0:0:0:0:0:1]/', 'http://[1:0:0:2::3:0]/', 'http://[1::2:0:0:3]/',
  'http://[2001:DB8::1]/', 'http://[::ffff:192.168.0.1]/', 'http://[::127.0.0.1]/', 'http://[1:2:3:4:5:6:7:8]/',
  'http://[1:2:3:4:5:6:7:8:9]/', 'http://[1:2:3:4:5:6:7]/', 'http://[::1::2]/', 'http://[:1]/', 'http://[1:]/',
  'http://[12345::]/', 'http://[::1.2.3]/', 'http://[::1.2.3.4.5]/', 'http://[::01.2.3.4]/', 'http://[::1.2.3.256]/',
  'http://[1:2:3:4:5:6:1.2.3.4]/', 'http://[1:2:3:4:5:6:7:1.2.3.4]/', 'http://[0:0:1:0:0:1:0:0]/',
  'http://[::1]x/', 'http://[::1/', 'http://[g::]/', 'http://[::%31]/', 'foo://[::1]/', 'foo://[x]/',
  'http://[1:0::]/', 'http://[0:1:0:1:0:1:0:1]/', 'http://[1:0:0:0:0:0:0:0]/',
];

// Systematic variations of the host names the navigation policy reads.
const hosts = ['tavrinai.com', 'TavrinAI.Com', 'www.tavrinai.com', 'tavrinai.com.', 'accounts.google.com',
  'ACCOUNTS.GOOGLE.COM', 'google.com.eg', 'www.google.co.uk', 'google.attacker.example', 'notgoogle.com',
  'mail.google.com', 'youtube.com', 'm.youtube.com', 'oauth2.googleapis.com', 'lh3.googleusercontent.com',
  'ssl.gstatic.com', 'tavrin.localhost', 'example.com', 'evil.example', '127.0.0.1', '[::1]'];
const shapes = [
  (h) => `https://${h}/`, (h) => `http://${h}:8080/login?next=/x#top`, (h) => `https://user:pw@${h}/a/../b`,
  (h) => `https:\\\\${h}\\x`, (h) => `ftp://${h}/f`, (h) => `wss://${h}:443/s`, (h) => `HTTPS://${h.toUpperCase()}/P`,
];
const generated = hosts.flatMap((h) => shapes.map((shape) => shape(h)));

// Seeded random addresses built from hostile pieces: hosts with internationalised and
// right-to-left labels, percent escapes, NUL and other forbidden code points, IPv4 and IPv6
// forms, paths with dot segments and escapes. A fixed seed and count: the same table on
// every run.
const { next: random, pick, chance, times } = seededRandom(0x7a5e1);

const LABEL_PIECES = [
  // ASCII, "xn--" labels valid and not
  'tavrinai', 'com', 'evil', 'example', 'a', 'x-y', 'A1', '1', '09', '0x7f', '-x', 'x-', 'a_b', 'xn--mnchen-3ya',
  'xn--4db', 'xn--mgbh0fb', 'XN--4DB', 'xn--', 'xn--a', 'xn--zz', 'xn--1-fjc', 'xn--a-gjc',
  // internationalised
  '\u00e9vil', 'm\u00fcnchen', 'fa\u00df', '\ufb00', '\uff54\uff41\uff56', '\u0130', '\u03c2', '\u043f\u0440\u0438',
  '\u4f8b\u5b50', '\u30c6\u30b9\u30c8', 'a\u0301', '\u0301a', 'a\u200db', 'a\u200cb', '\u0915\u094d\u200d\u0937',
  'a\u00adb', '\u2163', '\ufffd', '\u00a0',
  // right to left, digits of both kinds, marks and controls
  '\u05e9\u05dc\u05d5\u05dd', '\u05e9', '\u0645\u062b\u0627\u0644', '\u0639\u0631\u0628\u064a', '\u0661\u0662',
  '\u06f1', '\u0591', '\u05b0', '\u064b', '\u200e', '\u200f', '\u0300', '\u0660', '1\u05e9', '\u05e91',
  '\u05e9-1', '\u0634\u0661', '\u0634\u0031\u0661', '\u0661\u05e9', '\u202e', '\u0710', '\u07c0', '\u05e9\u05b0',
  // escapes that decode to something a host may hold
  '%2e', '%2E', '%41', '%C3%A9', '%D7%A9', '%D9%A1', '%EF%BC%8E', '%E3%80%82', '%E2%80%8F',
];
// Pieces that no host may hold, raw or percent-encoded; rarer, so that most hosts get as
// far as the IDNA conversion.
const FORBIDDEN_PIECES = ['%00', '\u0000', '%zz', '%25', '%20', '%2F', '%3A', '%5C', '%C0%AE', '%FF', '%', ' ', '<', '^',
  '|', '\u007f', '\u0001', '*', '%7C', '$'];
const SEPARATORS = ['.', '.', '.', '.', '\u3002', '\uff0e', '%2e'];

// An "xn--" piece stands alone: glued to another piece it would be Punycode for random code
// points, which the reference and the platform judge by different versions of IDNA.
function label() {
  const pieces = times(1, 2, () => pick(chance(0.08) ? FORBIDDEN_PIECES : LABEL_PIECES));
  const alone = pieces.find((piece) => /^xn--/i.test(piece));
  return alone ?? pieces.join('');
}

function domain() {
  let host = label();
  for (const _ of times(0, 3, () => 0)) host += pick(SEPARATORS) + label();
  if (chance(0.1)) host += '.';
  return host;
}

function ipv4() {
  const part = () => pick([
    () => String(Math.floor(random() * 300)), () => '0x' + Math.floor(random() * 300).toString(16),
    () => '0' + Math.floor(random() * 300).toString(8), () => String(Math.floor(random() * 2 ** 33)), () => '',
    () => '0x', () => '08', () => '%31', () => '\uff11', () => '1a',
  ])();
  return times(1, 5, part).join('.') + (chance(0.1) ? '.' : '');
}

function ipv6() {
  const piece = () => (chance(0.05) ? pick(['12345', 'g', '']) : pick([Math.floor(random() * 0x10000).toString(16), '0',
    'FFFF']));
  const pieces = times(chance(0.5) ? 8 : 1, chance(0.05) ? 9 : 7, piece);
  if (chance(0.4)) pieces.splice(Math.floor(random() * pieces.length), 0, '');
  let text = pieces.join(':');
  if (chance(0.2)) text += ':' + pick(['1.2.3.4', '127.0.0.1', '1.2.3', '256.0.0.1', '01.2.3.4']);
  if (chance(0.05)) text += pick(['%25eth0', '%00', ' ']);
  return `[${text}]`;
}

const SEGMENTS = ['.', '..', '%2e', '%2E', '.%2e', '%2e.', '%2e%2e', '%2E%2E', '%2e%2E', 'a', 'b', 'login',
  '\u00fc', '%00', '%2F', 'a b', '%', '%zz', '', 'c%2e', '..a', '.a', '%252e', '\u05e9', '%3F', 'x\u0000y'];

function path() {
  let text = '';
  for (const _ of times(0, 5, () => 0)) text += (chance(0.1) ? '\\' : '/') + pick(SEGMENTS);
  return text;
}

function randomUrl() {
  const scheme = pick(['https', 'https', 'https', 'http', 'HTTPS', 'wss', 'ftp', 'file', 'foo']);
  const host = pick([domain, domain, domain, domain, domain, domain, ipv4, ipv6])();
  const user = chance(0.1) ? pick(['u@', 'u:p@', '%00@', '\u00fc@']) : '';
  const port = chance(0.15) ? pick([':443', ':8080', ':0', ':', ':65536', ':1a']) : '';
  let url = `${scheme}://${user}${host}${port}${path()}`;
  if (chance(0.15)) url += '?' + pick(['a=1', '%00', '\u00fc', "'", 'x#y']);
  if (chance(0.1)) url += '#' + pick(['f', '\u05e9', '%2e', ' ']);
  return { url, host };
}

const GENERATED_COUNT = 3000;
const seeded = new Set();
const seededHosts = new Map();
const known = new Set([...handPicked, ...generated]);
while (seeded.size < GENERATED_COUNT) {
  const { url, host } = randomUrl();
  if (known.has(url)) continue;
  seeded.add(url);
  seededHosts.set(url, host);
}

const inputs = [...new Set([...handPicked, ...generated, ...seeded])];

// Where the platform's IDNA conversion (libidn2, IdnToAscii) is stricter than the reference.
// Refusing is the safe side (a navigation to an address that does not parse is cancelled, a
// page call from it is refused), so the table expects a refusal there:
// - "xn--" labels that do not decode to a valid name: the reference takes an all-ASCII host
//   as it stands, the platform decodes and checks every "xn--" label;
// - in a host that goes through the conversion, a label that begins or ends with "-" or has
//   "--" in its third and fourth places: the platform keeps the hyphen rules that the URL
//   Standard turns off;
// - a label with letters beyond ASCII and ASCII punctuation other than "-" and "_": the
//   platform's check of the label's round trip through Punycode refuses it;
// - code points that UTS #46 allows and IDNA2008 does not (symbols such as emoji).
const STRICTER_IDNA = new Set(['https://xn--/', 'https://xn--a.com/', 'https://xn--a-gjc.com/', 'https://\u{1F600}.com/',
  'https://\u05be.com/', 'https://xn--ls8h.com/']);
const SPECIAL = new Set(['http', 'https', 'ws', 'wss', 'ftp', 'file']);
const UTS46 = { checkBidi: true, checkJoiners: true, checkHyphens: false, useSTD3ASCIIRules: false,
  transitionalProcessing: false, verifyDNSLength: false, ignoreInvalidPunycode: false };

function stricterIdna(input, u) {
  if (STRICTER_IDNA.has(input)) return true;
  const rawHost = seededHosts.get(input);
  if (rawHost === undefined || u === null || typeof u.host !== 'string' || !SPECIAL.has(u.scheme)) return false;
  let domain;
  try { domain = decodeURIComponent(rawHost.replace(/%(?![0-9A-Fa-f]{2})/g, '%25')); } catch { return false; }
  const labels = u.host.split('.');
  const ascii = /^[\x00-\x7f]*$/.test(domain);
  if (ascii && !labels.some((label) => label.startsWith('xn--'))) return false;
  if (ascii && toASCII(u.host, UTS46) === null) return true;
  return labels.some((label) => {
    const text = label.startsWith('xn--') ? toUnicode(label).domain : label;
    if (text.startsWith('-') || text.endsWith('-') || text.slice(2, 4) === '--') return true;
    return label.startsWith('xn--') && /[^-_a-z0-9\u0080-\u{10ffff}]/u.test(text);
  });
}

// A C++ string literal; octal escapes cannot swallow the characters after them.
function cpp(s) {
  let out = '"';
  for (const byte of Buffer.from(s, 'utf8')) {
    const ch = String.fromCharCode(byte);
    if (byte >= 0x20 && byte < 0x7f && ch !== '"' && ch !== '\\') out += ch;
    else out += '\\' + byte.toString(8).padStart(3, '0');
  }
  return out + '"sv';
}

function row(input) {
  const u = parseURL(input);
  if (stricterIdna(input, u)) return `{${cpp(input)}, false},  // stricter IDNA than the reference`;
  if (u === null) return `{${cpp(input)}, false},`;
  const opaque = typeof u.path === 'string';
  const path = opaque ? u.path : u.path.map((s) => '/' + s).join('');
  const fields = [
    cpp(input), 'true', cpp(serializeURL(u)), cpp(u.scheme), cpp(u.username), cpp(u.password),
    u.host === null ? 'false' : 'true', cpp(u.host === null ? '' : serializeHost(u.host)),
    u.port === null ? '-1' : String(u.port), cpp(path), opaque ? 'true' : 'false',
    u.query === null ? 'false' : 'true', cpp(u.query ?? ''), u.fragment === null ? 'false' : 'true',
    cpp(u.fragment ?? ''),
  ];
  return `{${fields.join(', ')}},`;
}

const text = [
  '// Generated by tests/url/generate.mjs from the reference parser; do not edit.',
  '// {input, valid, href, scheme, username, password, has_host, host, port, path, opaque,',
  '//  has_query, query, has_fragment, fragment}',
  ...inputs.map(row),
  '',
].join('\n');

const target = fileURLToPath(new URL('./url_cases.inc', import.meta.url));
if (process.argv.includes('--check')) {
  let current = '';
  try { current = readFileSync(target, 'utf8'); } catch { /* missing counts as stale */ }
  if (current !== text) {
    console.error('url_cases.inc is stale: run node tests/url/generate.mjs');
    process.exit(1);
  }
  console.log(`url_cases.inc matches the reference parser (${inputs.length} cases)`);
} else {
  writeFileSync(target, text);
  console.log(`wrote ${inputs.length} cases`);
}
