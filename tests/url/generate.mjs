// Writes url_cases.inc: how the reference parser (the npm package whatwg-url) parses each
// input below. The URL parser's unit test compares our parser against that table.
//   cd tests/url && npm ci && node generate.mjs          (rewrite the table)
//   node generate.mjs --check                             (exit 1 when the table is stale)
import { parseURL, serializeURL, serializeHost } from 'whatwg-url';
import { readFileSync, writeFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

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

const inputs = [...new Set([...handPicked, ...generated])];

// "xn--" labels that do not decode to a valid name: the reference accepts them as they
// stand, the platform's IDNA conversion (libidn2, IdnToAscii) refuses them. Refusing is the
// safe side for a navigation check, so the table expects a refusal here.
const STRICTER_IDNA = new Set(['https://xn--/', 'https://xn--a.com/']);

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
  if (STRICTER_IDNA.has(input)) return `{${cpp(input)}, false},  // stricter IDNA than the reference`;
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
