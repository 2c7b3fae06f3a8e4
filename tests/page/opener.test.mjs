// The URL opener's page script in headless Chromium: which link clicks it turns into an
// opener command, and that such a click opens nothing by itself.
import { test, before, after, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { launch } from './lib/browser.mjs';
import { ACTION_TIMEOUT, drained } from './lib/service_fixture.mjs';

const OPENER_SCRIPT = await readFile(new URL('../../webshell/opener.js', import.meta.url), 'utf8');
const ORIGIN = 'https://tavrinai.com';
const COMMAND = 'plugin:opener|open_url';

// Stands in for the page-command bridge: records every call and refuses it, as the
// permission table does for this command.
const RECORDING_BRIDGE = `
  window.__sent = [];
  window.__webshell_invoke = function (cmd, args) {
    window.__sent.push({ cmd: cmd, args: args });
    return Promise.reject(new Error('command not allowed'));
  };`;

// Sees every click after the opener's listener and notes whether its default was prevented;
// with ?keep it then prevents the default itself, so that the page stays for the checks.
// Notes as well every navigation the page starts, as it starts it.
const OBSERVER = `
  window.__clicks = [];
  window.addEventListener('click', function (e) {
    window.__clicks.push(e.defaultPrevented);
    if (location.search === '?keep') e.preventDefault();
  });
  window.__leaving = [];
  navigation.addEventListener('navigate', function (e) {
    if (!e.destination.sameDocument) window.__leaving.push(e.destination.url);
  });`;

const PAGE = `<!doctype html><html><head><script>${OBSERVER}</script></head><body>
  <a id="blank" target="_blank" href="https://example.com/blank">blank</a>
  <a id="blank-upper" target="_BLANK" href="https://example.com/upper">upper</a>
  <a id="plain" href="https://example.com/plain">plain</a>
  <a id="self" target="_self" href="https://example.com/self">self</a>
  <a id="relative" target="_blank" href="/jobs?id=7">relative</a>
  <a id="mail" target="_blank" href="mailto:someone@example.com">mail</a>
  <a id="tel" target="_blank" href="tel:+201234567890">tel</a>
  <a id="http" target="_blank" href="http://example.com/insecure">http</a>
  <a id="file" target="_blank" href="file:///etc/passwd">file</a>
  <a id="js" target="_blank" href="javascript:void(0)">js</a>
  <a id="custom" target="_blank" href="custom-proto://run">custom</a>
  <a id="nohref" target="_blank">no address</a>
  <a id="prevented" target="_blank" href="https://example.com/prevented">prevented</a>
  <a id="nested" target="_blank" href="https://example.com/nested"><span><b id="inner">inner</b></span></a>
  <map name="m"><area id="area" shape="rect" coords="0,0,50,50" target="_blank" href="https://example.com/area"></map>
  <img usemap="#m" width="50" height="50" src="data:image/gif;base64,R0lGODlhAQABAAAAACw=">
  <div id="host"></div>
  <script>
    document.getElementById('prevented').addEventListener('click', function (e) { e.preventDefault(); });
    var root = document.getElementById('host').attachShadow({ mode: 'open' });
    root.innerHTML = '<a id="shadow" target="_blank" href="https://example.com/shadow">shadow</a>';
  </script>
</body></html>`;

const BASE_PAGE = `<!doctype html><html><head><base target="_blank"><script>${OBSERVER}</script></head><body>
  <a id="inherits" href="https://example.com/inherits">inherits</a>
  <a id="own-self" target="_self" href="https://example.com/own-self">own self</a>
</body></html>`;

let browser;
let context;
let page;
let popups;
let errors;

before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

// One context and page per test, with or without the command bridge.
async function openContext({ bridge = true } = {}) {
  context = await browser.newContext();
  context.setDefaultTimeout(ACTION_TIMEOUT);
  popups = [];
  errors = [];
  await context.route('**/*', (route) => {
    const url = new URL(route.request().url());
    if (url.origin !== ORIGIN) return route.abort();
    const body = url.pathname === '/base' ? BASE_PAGE : url.pathname === '/links' ? PAGE : '<p>other page</p>';
    return route.fulfill({ status: 200, contentType: 'text/html', body });
  });
  page = await context.newPage();
  context.on('page', (p) => popups.push(p));
  page.on('pageerror', (e) => errors.push(String(e)));
  if (bridge) await page.addInitScript({ content: RECORDING_BRIDGE });
  await page.addInitScript({ content: OPENER_SCRIPT });
}

// Loads a fresh copy of the page for the next case, closing what the last one opened.
async function visit(path = '/links') {
  for (const p of popups) await p.close();
  popups = [];
  await page.goto(ORIGIN + path);
}

beforeEach(() => { context = undefined; });
afterEach(async () => { await context?.close(); });

// Clicks, then lets the page run what the click queued (a refused command's rejection is
// handled or reported by then). A click whose default was prevented opens nothing by
// itself, and a navigation the page starts is in its notes at once: no pause is needed.
async function clickAndSettle(selector, options = {}) {
  await page.click(selector, options);
  await drained(page);
}

const sent = () => page.evaluate(() => window.__sent);
const clicks = () => page.evaluate(() => window.__clicks);
const stays = () => page.evaluate(() => [location.href, window.__leaving]);

test('a new-window link goes to the opener and opens nothing', async () => {
  const cases = [
    ['#blank', {}, 'https://example.com/blank'],
    ['#blank-upper', {}, 'https://example.com/upper'],
    ['#relative', {}, `${ORIGIN}/jobs?id=7`],
    ['#mail', {}, 'mailto:someone@example.com'],
    ['#tel', {}, 'tel:+201234567890'],
    ['#http', {}, 'http://example.com/insecure'],
    ['#inner', {}, 'https://example.com/nested'],
    ['img[usemap]', { position: { x: 10, y: 10 } }, 'https://example.com/area'],  // an image-map area
    ['#host >> #shadow', {}, 'https://example.com/shadow'],
    ['#plain', { modifiers: ['Control'] }, 'https://example.com/plain'],
    ['#plain', { modifiers: ['Shift'] }, 'https://example.com/plain'],
    ['#self', { modifiers: ['Control'] }, 'https://example.com/self'],
  ];
  await openContext();
  for (const [selector, options, url] of cases) {
    await visit();
    await clickAndSettle(selector, options);
    assert.deepEqual(await sent(), [{ cmd: COMMAND, args: { url } }], selector);
    assert.deepEqual(await clicks(), [true], `${selector}: default prevented`);
    assert.equal(popups.length, 0, `${selector}: no new window`);
    assert.deepEqual(await stays(), [`${ORIGIN}/links`, []], `${selector}: the page stays`);
    assert.deepEqual(errors, [], `${selector}: no page error from the refused command`);
  }
});

test('other clicks are left to the page', async () => {
  const cases = [
    ['#plain', {}],                              // no new window asked for
    ['#self', {}],
    ['#blank', { button: 'middle' }],            // not the primary button
    ['#blank', { modifiers: ['Meta'] }],
    ['#blank', { modifiers: ['Alt'] }],
    ['#blank', { modifiers: ['Control', 'Alt'] }],
    ['#prevented', {}],                          // the page already handled it
    ['#file', {}],                               // not a scheme the opener takes
    ['#js', {}],
    ['#custom', {}],
    ['#nohref', {}],                             // no address
  ];
  await openContext();
  for (const [selector, options] of cases) {
    await visit('/links?keep');
    await clickAndSettle(selector, options);
    const label = `${selector} ${JSON.stringify(options)}`;
    assert.deepEqual(await sent(), [], label);
    const seen = await clicks();
    // A middle click fires no "click" event at all; every other click kept its default
    // unless the page itself prevented it.
    if (options.button !== 'middle') assert.deepEqual(seen, [selector === '#prevented'], label);
  }
});

test('the base element supplies the target of links that have none', async () => {
  await openContext();
  await visit('/base');
  await clickAndSettle('#inherits');
  assert.deepEqual(await sent(), [{ cmd: COMMAND, args: { url: 'https://example.com/inherits' } }]);
  assert.equal(popups.length, 0);

  await visit('/base?keep');
  await clickAndSettle('#own-self');
  assert.deepEqual(await sent(), []);
  assert.deepEqual(await clicks(), [false]);
});

test('without a command bridge the click opens nothing and raises no error', async () => {
  await openContext({ bridge: false });
  await visit();
  await clickAndSettle('#blank');
  await clickAndSettle('#plain', { modifiers: ['Shift'] });
  assert.deepEqual(await clicks(), [true, true]);
  assert.equal(popups.length, 0);
  assert.deepEqual(await stays(), [`${ORIGIN}/links`, []]);
  assert.deepEqual(errors, []);
});
