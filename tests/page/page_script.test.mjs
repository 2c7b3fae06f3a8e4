// The page script's main body in headless Chromium, on routed stand-ins for the service.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch } from './lib/browser.mjs';
import {
  openServiceFor, html, pageScript, styleSheetOf, leaving, drained, ORIGIN, SERVICE_HOST,
} from './lib/service_fixture.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

const withService = (options, fn) => openServiceFor(browser, options, fn);

// Where a move must not come: the page's stopped clock is run a second on, past every timer
// the script sets at a load or a click, and then the document must still be where it was,
// having started no navigation (see leaving()).
const CLOCK = Date.UTC(2025, 2, 1);
async function staysAt(page, url, message) {
  await page.clock.runFor(1000);
  assert.deepEqual(await leaving(page), { url, leaving: [] }, message);
}

const loaded = (page) => page.waitForFunction(() => document.readyState === 'complete' && window.__kxSpeed === true);

test('acts on the service host only; subdomains and other hosts get nothing', async () => {
  const cases = [
    { url: `${ORIGIN}/projects`, acts: true },
    { url: `https://www.${SERVICE_HOST}/projects`, acts: false },
    { url: `https://app.${SERVICE_HOST}/projects`, acts: false },
    { url: `https://${SERVICE_HOST}.example.net/projects`, acts: false },
    { url: 'https://accounts.google.com/signin', acts: false },
  ];
  await withService({}, async ({ page }) => {
    for (const { url, acts } of cases) {
      await page.goto(url);
      const seen = await page.evaluate(() => ({
        style: !!document.getElementById('kx-desktop-css'),
        started: sessionStorage.getItem('kx-started'),
        last: localStorage.getItem('kx-last'),
        open: /\[native code\]/.test(String(window.open)),
        push: /\[native code\]/.test(String(history.pushState)),
        speed: window.__kxSpeed,
      }));
      if (acts) {
        assert.deepEqual(seen, { style: true, started: '1', last: '/projects', open: false, push: false, speed: true }, url);
      } else {
        assert.deepEqual(seen, { style: false, started: null, last: null, open: true, push: true, speed: undefined }, url);
      }
    }
  });
});

test('installs the style sheet once, in the head, with the text it carries', async () => {
  await withService({}, async ({ page }) => {
    await page.goto(`${ORIGIN}/projects`);
    await loaded(page);
    const styles = await page.evaluate(() => [...document.querySelectorAll('#kx-desktop-css')]
      .map((s) => ({ parent: s.parentNode.localName, tag: s.localName, text: s.textContent })));
    assert.equal(styles.length, 1);
    assert.equal(styles[0].parent, 'head');
    assert.equal(styles[0].tag, 'style');
    assert.equal(styles[0].text, styleSheetOf(pageScript()));
    assert.match(styles[0].text, /[\u0600-\u06FF]/, 'Arabic comments survive the trip');
  });
});

test('a page that already has the style element keeps its own', async () => {
  const pages = { '/own': html({ head: '<style id="kx-desktop-css">/* own */</style>' }) };
  await withService({ pages }, async ({ page }) => {
    await page.goto(`${ORIGIN}/own`);
    await loaded(page);
    assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('#kx-desktop-css')].map((s) => s.textContent)),
      ['/* own */']);
  });
});

test('returns to the remembered page once per run, only from a first root page', async () => {
  const cases = [
    { name: 'root with a remembered page and query', last: '/projects/12?tab=offers', first: '/', lands: '/projects/12?tab=offers' },
    { name: 'nothing remembered', last: undefined, first: '/', lands: '/' },
    { name: 'empty value', last: '', first: '/', lands: '/' },
    { name: 'root remembered', last: '/', first: '/', lands: '/' },
    { name: 'first page is not the root', last: '/projects/12', first: '/login', lands: '/login' },
    { name: 'a value that would leave the origin', last: '//elsewhere.example/x', first: '/', lands: '/' },
  ];
  for (const c of cases) {
    const localStorage = c.last === undefined ? undefined : { 'kx-last': c.last };
    await withService({ localStorage, clock: CLOCK }, async ({ page, navigations }) => {
      await page.goto(`${ORIGIN}${c.first}`, { waitUntil: 'commit' });
      await page.waitForURL(`${ORIGIN}${c.lands}`);
      await page.waitForFunction(() => document.readyState === 'complete');
      await staysAt(page, `${ORIGIN}${c.lands}`, c.name);
      const expected = c.first === c.lands ? [`${ORIGIN}${c.first}`] : [`${ORIGIN}${c.first}`, `${ORIGIN}${c.lands}`];
      assert.deepEqual(navigations, expected, c.name);
      assert.equal(await page.evaluate(() => sessionStorage.getItem('kx-started')), '1', c.name);
      assert.ok(await page.evaluate(() => !!document.getElementById('kx-desktop-css')), c.name);
    });
  }
});

test('after the first page of a run, the root page stays where it is', async () => {
  await withService({ localStorage: { 'kx-last': '/projects/12' } }, async ({ page, navigations }) => {
    await page.goto(`${ORIGIN}/`, { waitUntil: 'commit' });
    await page.waitForURL(`${ORIGIN}/projects/12`);
    await loaded(page);
    await page.goto(`${ORIGIN}/`);
    await loaded(page);
    assert.equal(page.url(), `${ORIGIN}/`);
    assert.deepEqual(navigations, [`${ORIGIN}/`, `${ORIGIN}/projects/12`, `${ORIGIN}/`]);
  });
  // A new run (fresh session storage, same local storage) returns again.
  await withService({ localStorage: { 'kx-last': '/messages?c=4' } }, async ({ page, context }) => {
    await page.goto(`${ORIGIN}/login`);
    await loaded(page);
    const second = await context.newPage();
    await second.addInitScript({ content: pageScript() });
    await second.goto(`${ORIGIN}/`, { waitUntil: 'commit' });
    await second.waitForURL(`${ORIGIN}/messages?c=4`);
  });
});

test('remembers path and query of every page that is not public', async () => {
  const cases = [
    ['/projects', '/projects'],
    ['/projects/7?tab=offers#bids', '/projects/7?tab=offers'],
    ['/join', '/join'],
    ['/login/', '/login/'],
    ['/d', '/d'],
    ['/welcome-back', '/welcome-back'],
    ['/', null],
    ['/welcome', null],
    ['/login', null],
    ['/LOGIN', null],
    ['/signup', null],
    ['/forgot-password', null],
    ['/Reset-Password', null],
    ['/privacy', null],
    ['/terms', null],
    ['/join/', null],
    ['/join/abc/def', null],
    ['/D/xyz', null],
    ['/terms?lang=en', null],
  ];
  await withService({}, async ({ page }) => {
    await page.goto(`${ORIGIN}/start`);
    await loaded(page);
    for (const [path, stored] of cases) {
      const got = await page.evaluate((p) => {
        localStorage.setItem('kx-last', 'before');
        history.pushState(null, '', p);
        return localStorage.getItem('kx-last');
      }, path);
      assert.equal(got, stored ?? 'before', path);
    }
  });
  // Also at the document's own start, without any history call.
  await withService({}, async ({ page }) => {
    await page.goto(`${ORIGIN}/orders/3?x=1#top`);
    await page.waitForFunction(() => document.readyState === 'complete');
    assert.equal(await page.evaluate(() => localStorage.getItem('kx-last')), '/orders/3?x=1');
  });
});

test('storage that refuses access leaves the rest of the script working', async () => {
  const refuse = () => {
    for (const name of ['getItem', 'setItem']) {
      Storage.prototype[name] = function () { throw new DOMException('denied', 'SecurityError'); };
    }
  };
  await withService({ before: [refuse] }, async ({ page, errors }) => {
    await page.goto(`${ORIGIN}/projects`);
    await loaded(page);
    await page.evaluate(() => history.pushState(null, '', '/projects/2'));
    assert.ok(await page.evaluate(() => !!document.getElementById('kx-desktop-css')));
    assert.deepEqual(errors, []);
  });
});

test('sends the landing page on to the sign-in page only when it carries a landing marker', async () => {
  const marker = {
    pricingLink: '<a href="/#pricing">الأسعار</a>',
    featuresLink: '<a href="https://x.example/page#features-list">ميزات</a>',
    pricingId: '<section id="pricing"></section>',
    none: '<a href="/about">عن</a><section id="prices"></section>',
  };
  const cases = [
    ['/', 'pricingLink', true],
    ['/', 'featuresLink', true],
    ['/welcome', 'pricingId', true],
    ['/', 'none', false],
    ['/welcome', 'none', false],
    ['/Welcome', 'pricingLink', false],
    ['/about', 'pricingId', false],
  ];
  const pages = {};
  await withService({ pages, clock: CLOCK }, async ({ page, navigations }) => {
    for (const [path, kind, moves] of cases) {
      pages[path] = html({ body: marker[kind] });
      const from = navigations.length;
      await page.goto(`${ORIGIN}${path}`, { waitUntil: 'commit' });
      if (moves) await page.waitForURL(`${ORIGIN}/login`);
      await page.waitForFunction(() => document.readyState === 'complete');
      await staysAt(page, `${ORIGIN}${moves ? '/login' : path}`, `${path} ${kind}`);
      const expected = moves ? [`${ORIGIN}${path}`, `${ORIGIN}/login`] : [`${ORIGIN}${path}`];
      assert.deepEqual(navigations.slice(from), expected, `${path} ${kind}`);
    }
  });
});

test('a client-side move to the landing page is checked 120 ms later', async () => {
  const pages = { '/projects': html({ body: '<a href="#features">ميزات</a>' }) };
  await withService({ pages, clock: CLOCK }, async ({ page, navigations }) => {
    await page.goto(`${ORIGIN}/projects`);
    await page.evaluate(() => history.pushState(null, '', '/welcome'));
    await page.clock.runFor(119);
    assert.deepEqual(await leaving(page), { url: `${ORIGIN}/welcome`, leaving: [] });
    await page.clock.runFor(1);
    await page.waitForURL(`${ORIGIN}/login`);
    assert.deepEqual(navigations, [`${ORIGIN}/projects`, `${ORIGIN}/login`]);
  });
});

// The opener facility's listener sits on the window in the bubble phase and skips prevented
// clicks; this stand-in records what it would see and keeps the browser from opening tabs.
const OPENER_PROBE = () => {
  window.__seenByOpener = [];
  window.addEventListener('click', (e) => {
    window.__seenByOpener.push(e.defaultPrevented);
    e.preventDefault();
  });
};

test('new-window links load in the current window on a primary click only', async () => {
  const cases = [
    { name: 'target _blank', link: '<a id="l" target="_blank" href="/projects/5">x</a>', taken: '/projects/5' },
    { name: 'target _new', link: '<a id="l" target="_new" href="/projects/6?q=1">x</a>', taken: '/projects/6?q=1' },
    { name: 'click on a child of the link', link: '<a target="_blank" href="/p/7"><span id="l">x</span></a>', taken: '/p/7' },
    { name: 'Ctrl held', link: '<a id="l" target="_blank" href="/p/8">x</a>', modifiers: ['Control'], taken: '/p/8' },
    { name: 'Shift held', link: '<a id="l" target="_blank" href="/p/9">x</a>', modifiers: ['Shift'], taken: '/p/9' },
    { name: 'external address', link: '<a id="l" target="_blank" href="https://example.com/doc">x</a>', taken: 'https://example.com/doc' },
    { name: 'middle button', link: '<a id="l" target="_blank" href="/p/10">x</a>', button: 'middle' },
    { name: 'download link', link: '<a id="l" target="_blank" download href="/p/11">x</a>' },
    { name: 'data address', link: '<a id="l" target="_blank" href="data:text/plain,hi">x</a>' },
    { name: 'blob address', link: '<a id="l" target="_blank" href="blob:https://x/1">x</a>' },
    { name: 'no href', link: '<a id="l" target="_blank">x</a>' },
    { name: 'other target', link: '<a id="l" target="_BLANK" href="/p/12">x</a>' },
    { name: 'plain link', link: '<a id="l" href="/p/13">x</a>' },
  ];
  const pages = Object.fromEntries(cases.map((c, i) => [`/links/${i}`, html({ body: c.link })]));
  await withService({ pages, before: [OPENER_PROBE], clock: CLOCK }, async ({ page, context }) => {
    let popups = [];
    context.on('page', (p) => popups.push(p));
    for (const [i, c] of cases.entries()) {
      await page.goto(`${ORIGIN}/links/${i}`);
      await loaded(page);
      popups = [];
      await page.click('#l', { button: c.button ?? 'left', modifiers: c.modifiers ?? [] });
      if (c.taken) {
        const target = c.taken.startsWith('/') ? `${ORIGIN}${c.taken}` : c.taken;
        await page.waitForURL(target);
        assert.deepEqual(await page.evaluate(() => window.__seenByOpener), [], c.name);
      } else {
        // The probe above prevents a click's own action, and a middle click's opens a tab:
        // only the script could navigate here.
        await staysAt(page, `${ORIGIN}/links/${i}`, c.name);
        if (c.button !== 'middle') {
          assert.deepEqual(await page.evaluate(() => window.__seenByOpener), [false], c.name);
        }
      }
      // A middle click keeps the browser's own action: a new tab.
      if (c.button === 'middle' && popups.length === 0) await context.waitForEvent('page');
      assert.equal(popups.length, c.button === 'middle' ? 1 : 0, c.name);
      for (const p of popups) await p.close();
    }
  });
});

test('a click the page has already prevented is left alone', async () => {
  const pages = { '/links': html({ body: '<a id="l" target="_blank" href="/p/1">x</a>' }) };
  const preventFirst = () => window.addEventListener('click', (e) => e.preventDefault(), true);
  await withService({ pages, before: [preventFirst], clock: CLOCK }, async ({ page, navigations }) => {
    await page.goto(`${ORIGIN}/links`);
    await loaded(page);
    await page.click('#l');
    await staysAt(page, `${ORIGIN}/links`);
    assert.deepEqual(navigations, [`${ORIGIN}/links`]);
  });
});

// Stands in for the browser's window.open, so the fallback is visible without popups.
const NATIVE_OPEN = () => {
  window.__nativeOpens = [];
  window.open = function () {
    window.__nativeOpens.push({ args: [...arguments].map(String), receiverIsWindow: this === window });
    return 'native-result';
  };
};

test('window.open loads real addresses here and hands the rest to the browser', async () => {
  const cases = [
    { args: ['/projects/3'], goes: `${ORIGIN}/projects/3` },
    { args: ['https://example.com/x', '_blank', 'noopener'], goes: 'https://example.com/x' },
    { args: [new URL('https://example.com/from-url-object')], goes: 'https://example.com/from-url-object' },
    { args: [] },
    { args: [''] },
    { args: [undefined, 'name'] },
    { args: ['data:text/html,hi'] },
    { args: ['blob:https://x/1', '_blank'] },
    { args: ['http://[broken'] },
  ];
  await withService({ before: [NATIVE_OPEN] }, async ({ page }) => {
    for (const c of cases) {
      await page.goto(`${ORIGIN}/start`);
      await loaded(page);
      const result = await page.evaluate((args) => {
        const a = args.map((x) => (x && x.url ? new URL(x.url) : x));
        return window.open(...a);
      }, c.args.map((x) => (x instanceof URL ? { url: x.href } : x)));
      if (c.goes) {
        assert.equal(result, null, String(c.args));
        await page.waitForURL(c.goes);
      } else {
        assert.equal(result, 'native-result', String(c.args));
        const opens = await page.evaluate(() => window.__nativeOpens);
        assert.deepEqual(opens, [{ args: c.args.map(String), receiverIsWindow: true }], String(c.args));
        assert.equal(page.url(), `${ORIGIN}/start`);
      }
    }
  });
});

// Logs, during one history call, what each wrapper does: the browser's function, the main
// body's remember (storage write) and landing check (120 ms timer), the speed layer's frame
// request and the sign-in screen's 30 ms re-check.
const HISTORY_PROBE = () => {
  window.__log = null;
  const note = (what) => { if (window.__log) window.__log.push(what); };
  for (const name of ['pushState', 'replaceState']) {
    const browserOwn = history[name];
    history[name] = function () {
      note(`browser ${name} on ${this === history ? 'history' : 'other'}`);
      browserOwn.apply(this, arguments);
      return `result of ${name}`;
    };
  }
  const setItem = Storage.prototype.setItem;
  Storage.prototype.setItem = function (k, v) { note(`store ${k}=${v}`); return setItem.call(this, k, v); };
  const setTimeoutOwn = window.setTimeout;
  window.setTimeout = function (fn, ms) { note(`timer ${ms}`); return setTimeoutOwn.apply(window, arguments); };
  const rafOwn = window.requestAnimationFrame;
  window.requestAnimationFrame = function () { note('frame'); return rafOwn.apply(window, arguments); };
};

test('history calls run the browser, then the main body, the speed layer and the sign-in screen', async () => {
  await withService({ before: [HISTORY_PROBE] }, async ({ page }) => {
    await page.goto(`${ORIGIN}/start`);
    await page.waitForFunction(() => window.__kxAuthNav === true);
    const log = await page.evaluate(() => {
      const out = {};
      for (const name of ['pushState', 'replaceState']) {
        window.__log = [];
        const result = history[name]({ n: 1 }, '', `/after-${name}`);
        out[name] = { log: window.__log, result };
      }
      window.__log = null;
      return out;
    });
    for (const name of ['pushState', 'replaceState']) {
      assert.deepEqual(log[name], {
        log: [`browser ${name} on history`, `store kx-last=/after-${name}`, 'timer 120', 'frame', 'timer 30'],
        result: `result of ${name}`,
      }, name);
    }
  });
});

test('starts the speed layer at load and the sign-in screen at the next idle moment', async () => {
  await withService({ clock: CLOCK }, async ({ page }) => {
    await page.goto(`${ORIGIN}/start`);
    await page.waitForFunction(() => document.readyState === 'complete');
    assert.deepEqual(await page.evaluate(() => [window.__kxSpeed, window.__kxAuthNav]), [true, undefined]);
    await page.clock.runFor(400);
    assert.deepEqual(await page.evaluate(() => [window.__kxSpeed, window.__kxAuthNav]), [true, true]);
  });
});

test('a failing speed layer or sign-in screen neither stops the other nor reaches the page', async () => {
  const breakSpeed = () => Object.defineProperty(window, '__kxSpeed', { get() { throw new Error('speed broke'); } });
  const breakAuth = () => Object.defineProperty(window, '__kxAuthNav', {
    get() { window.__authRan = true; throw new Error('auth broke'); },
  });
  await withService({ before: [breakSpeed] }, async ({ page, errors }) => {
    await page.goto(`${ORIGIN}/start`);
    await page.waitForFunction(() => window.__kxAuthNav === true);
    assert.deepEqual(errors, []);
  });
  await withService({ before: [breakAuth] }, async ({ page, errors }) => {
    await page.goto(`${ORIGIN}/start`);
    await page.waitForFunction(() => window.__authRan === true && window.__kxSpeed === true);
    await drained(page);
    assert.deepEqual(errors, []);
  });
});

test('without requestIdleCallback the sign-in screen starts right after load', async () => {
  const noIdle = () => { delete window.requestIdleCallback; window.requestIdleCallback = undefined; };
  await withService({ before: [noIdle], clock: CLOCK }, async ({ page }) => {
    await page.goto(`${ORIGIN}/start`);
    await page.waitForFunction(() => document.readyState === 'complete');
    await page.clock.runFor(1);
    assert.equal(await page.evaluate(() => window.__kxAuthNav), true);
  });
});
