// Writes the reference results for cases.json: for each pattern its components (or that it
// does not compile) and, for each URL, whether it matches.
import { readFileSync } from 'node:fs';
import { URLPattern } from 'urlpattern-polyfill/urlpattern';

const COMPONENTS = ['protocol', 'username', 'password', 'hostname', 'port', 'pathname', 'search', 'hash'];
const cases = JSON.parse(readFileSync(new URL('./cases.json', import.meta.url), 'utf8'));
const out = [];
for (const text of cases.patterns) {
  let pattern = null;
  try {
    pattern = new URLPattern(text);
  } catch {
    out.push({ pattern: text, valid: false });
    continue;
  }
  const components = Object.fromEntries(COMPONENTS.map((c) => [c, pattern[c]]));
  const matches = Object.fromEntries(cases.urls.map((u) => [u, pattern.test(u)]));
  out.push({ pattern: text, valid: true, components, matches });
}
process.stdout.write(JSON.stringify(out, null, 1) + '\n');
