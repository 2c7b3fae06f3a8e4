// A stand-in for the service: routed fixture pages under the service origin, with the client's
// page script injected at document start as the main window does it.
import { readFileSync } from 'node:fs';
import { execFileSync } from 'node:child_process';

export const SERVICE_HOST = process.env.SERVICE_HOST || 'tavrinai.com';
export const ORIGIN = `https://${SERVICE_HOST}`;
// How long a load, a click or a wait may take: a loaded machine is slow, not wrong.
export const ACTION_TIMEOUT = 120_000;

let cachedScript = null;

// The assembled script, from a file (PAGE_SCRIPT) or from the program that prints it.
export function pageScript() {
  if (cachedScript !== null) return cachedScript;
  if (process.env.PAGE_SCRIPT) {
    cachedScript = readFileSync(process.env.PAGE_SCRIPT, 'utf8');
  } else if (process.env.PRINT_PAGE_SCRIPT) {
    cachedScript = execFileSync(process.env.PRINT_PAGE_SCRIPT, { encoding: 'utf8' });
  } else {
    throw new Error('set PAGE_SCRIPT (script file) or PRINT_PAGE_SCRIPT (print_page_script binary)');
  }
  return cachedScript;
}

// The style sheet the script carries, read back out of its JSON literal.
export function styleSheetOf(script) {
  const start = script.indexOf('var KX_CSS=') + 'var KX_CSS='.length;
  const end = script.indexOf(';\n', start);
  return JSON.parse(script.slice(start, end));
}

// Records the router's prefetch calls, with the page's clock at each call.
export const ROUTER = `<script>
window.__prefetches = [];
window.next = { router: { prefetch: function (href, options) {
  window.__prefetches.push({ href: href, kind: options && options.kind, at: Date.now() });
  return Promise.resolve();
} } };
</script>`;

// Client-side navigation of links marked data-spa: pushState after the delay in the attribute.
export const SPA = `<script>
document.addEventListener('click', function (e) {
  var a = e.target.closest && e.target.closest('a[data-spa]');
  if (!a || e.defaultPrevented) return;
  e.preventDefault();
  var go = function () { history.pushState(null, '', a.getAttribute('href')); };
  var delay = +a.getAttribute('data-spa');
  if (delay > 0) setTimeout(go, delay); else go();
});
</script>`;

export function html({ body = '', head = '', router = false, spa = false, dir = 'rtl', style = '' } = {}) {
  return `<!doctype html><html lang="ar"${dir ? ` dir="${dir}"` : ''}><head><meta charset="utf-8">`
    + `${style ? `<style>${style}</style>` : ''}${router ? ROUTER : ''}${spa ? SPA : ''}${head}</head>`
    + `<body>${body}</body></html>`;
}

const DEFAULT_PAGE = (url) => html({ body: `<main><h1>${url.pathname}</h1></main>` });

// Notes in each document every navigation away from it that the document starts, at the
// moment it starts it (the navigate event comes before any request): a test that finds none
// knows that none is on its way, where a pause before looking would only make one unlikely.
export const LEAVING_PROBE = () => {
  window.__leaving = [];
  navigation.addEventListener('navigate', (event) => {
    if (!event.destination.sameDocument) window.__leaving.push(event.destination.url);
  });
};

// The address of the page's document and the navigations it has started (LEAVING_PROBE).
// Should the document be gone, the one in its place has another address or, when it is the
// same address again, its request has already reached the routes.
export const leaving = (page) => page.evaluate(() => ({ url: location.href, leaving: window.__leaving }));

// Returns once the page has run every task queued before it, such as the report of a
// rejected promise that nobody handled: an error that must not come has had its turn.
export const drained = (page) => page.evaluate(() => new Promise((resolve) => {
  const channel = new MessageChannel();
  channel.port1.onmessage = () => resolve();
  channel.port2.postMessage(null);
}));

// Opens a fresh context (so a fresh session storage and, unless given, empty local storage)
// whose requests are all answered here: `pages` maps a service path, or a whole URL, to HTML.
// `before` holds init scripts that run ahead of the page script (probes, stand-ins).
export async function openService(browser, {
  pages = {}, before = [], viewport = { width: 1360, height: 880 }, reducedMotion = 'no-preference',
  localStorage, clock, deviceScaleFactor,
} = {}) {
  const storageState = localStorage
    ? { cookies: [], origins: [{ origin: ORIGIN, localStorage: Object.entries(localStorage).map(([name, value]) => ({ name, value })) }] }
    : undefined;
  const context = await browser.newContext({ viewport, reducedMotion, storageState, deviceScaleFactor });
  context.setDefaultTimeout(ACTION_TIMEOUT);
  const navigations = [];
  const errors = [];
  await context.route('**/*', async (route) => {
    const request = route.request();
    const url = new URL(request.url());
    if (url.pathname === '/favicon.ico') return route.fulfill({ status: 404, body: '' });
    if (request.isNavigationRequest()) navigations.push(url.href);
    const own = url.hostname === SERVICE_HOST ? pages[url.pathname] : undefined;
    const page = pages[url.href] ?? own ?? DEFAULT_PAGE(url);
    return route.fulfill({ status: 200, contentType: 'text/html; charset=utf-8', body: page });
  });
  const page = clock !== undefined ? await newPausedPage(context, clock) : await context.newPage();
  page.on('pageerror', (error) => errors.push(String(error)));
  await page.addInitScript(LEAVING_PROBE);
  for (const script of before) await page.addInitScript(script);
  await page.addInitScript({ content: pageScript() });
  return { context, page, navigations, errors };
}

// Opens the context's first page with its time standing at `at`: its timers and animation
// frames (the clock) and its CSS animations and transitions (the document timeline, which
// the clock does not drive) move only when a test moves them. A still timeline also spares
// the machine the sign-in screen's blurred layers, which otherwise keep a core busy
// redrawing.
//
// The clock is paused before the context has a document. A document that is already open
// lives on real time from the clock's install until the pause reaches it, so a pause aimed
// at a fixed time can find that document already past it on a busy machine ("Cannot
// fast-forward to the past"), and the time it starts from varies. With no document open,
// every document replays the clock from the pause: Date.now() starts at `at` and
// performance.now() at 0, however long the set-up took.
export async function newPausedPage(context, at) {
  await context.clock.pauseAt(at);
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  await cdp.send('Animation.setPlaybackRate', { playbackRate: 0 });
  return page;
}

// Runs the animations and transitions that come to an end (of one element and its
// descendants, or of the whole page) to that end; endless ones stay where they are.
export function finishAnimations(page, selector = null) {
  return page.evaluate((sel) => {
    const list = sel ? document.querySelector(sel).getAnimations({ subtree: true }) : document.getAnimations();
    for (const a of list) if (a.effect.getComputedTiming().endTime !== Infinity) a.finish();
  }, selector);
}

// Moves the paused clock `step` ms at a time, for up to a second, until fn() is true in the page.
export async function runClockUntil(page, what, fn, step = 50) {
  for (let ran = 0; !(await page.evaluate(fn)); ran += step) {
    if (ran >= 1000) throw new Error(`${what} never happened within ${ran} ms of the page's clock`);
    await page.clock.runFor(step);
  }
}

// Waits until fn(arg) is true in the page; a time-out names what never happened.
export async function waitUntil(page, what, fn, arg) {
  try {
    await page.waitForFunction(fn, arg);
  } catch (error) {
    throw new Error(`${what} never happened (${error.message.split('\n')[0]})`);
  }
}

// Runs fn with a fresh stand-in service and closes it afterwards, whatever fn does.
export async function openServiceFor(browser, options, fn) {
  const service = await openService(browser, options);
  try {
    return await fn(service);
  } finally {
    await service.context.close();
  }
}
