// The speed layer: router prefetches and the loading bar, on routed stand-ins for the service.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch } from './lib/browser.mjs';
import { openServiceFor, html, pageScript, drained, ORIGIN, SERVICE_HOST } from './lib/service_fixture.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

const CLOCK = Date.UTC(2025, 2, 1, 9);

const withService = (options, fn) => openServiceFor(browser, options, fn);

const ready = (page) => page.waitForFunction(() => document.readyState === 'complete' && window.__kxSpeed === true);
const prefetches = (page) => page.evaluate(() => window.__prefetches.map((p) => p.href));

// Presses the primary button on an element the way a pointer would start a click.
function press(page, selector, init = {}) {
  return page.evaluate(([sel, extra]) => {
    document.querySelector(sel).dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, button: 0, ...extra }));
  }, [selector, init]);
}

test('prefetches only same-origin pages that are safe to load ahead', async () => {
  // [href, extra attributes, expected prefetch or null]
  const cases = [
    ['/projects/42', '', '/projects/42'],
    ['/projects/42?tab=offers#top', '', '/projects/42?tab=offers'],
    ['projects/43', '', '/projects/projects/43'],
    [`https://${SERVICE_HOST}/messages`, '', '/messages'],
    ['/docs/v1.2', '', '/docs/v1.2'],
    ['/projects/list?page=2', '', '/projects/list?page=2'],
    ['/projects/7', 'target="_self"', '/projects/7'],
    ['/apiary', '', '/apiary'],
    ['/projects/list?page=1', '', null],
    ['/projects/list?page=1#bids', '', null],
    ['#bids', '', null],
    ['mailto:a@example.com', '', null],
    ['tel:+966500000000', '', null],
    ['', '', null],
    ['http://[broken', '', null],
    [`https://www.${SERVICE_HOST}/x`, '', null],
    ['https://example.com/', '', null],
    ['/projects/8', 'target="_blank"', null],
    ['/projects/9', 'target="panel"', null],
    ['/projects/10', 'download', null],
    ['/files/contract.pdf', '', null],
    ['/u/ahmed.ali', '', null],
    ['/logout', '', null],
    ['/account/Log-Out', '', null],
    ['/sign-out', '', null],
    ['/settings/delete-account', '', null],
    ['/orders/REMOVE', '', null],
    ['/cancellation-policy', '', null],
    ['/printers', '', null],
    ['/reports/exported', '', null],
    ['/unsubscribe', '', null],
    ['/oauth/callback', '', null],
    ['/confirm-email', '', null],
    ['/verify', '', null],
    ['/v1/api/users', '', null],
    ['/x/auth/y', '', null],
    ['/downloads', '', null],
  ];
  const body = '<div id="links">' + cases.map(([href, attrs], i) =>
    `<a id="c${i}" ${href === null ? '' : `href="${href}"`} ${attrs}>${i}</a>`).join(' ') + '</div>'
    + '<a id="nohref">none</a>';
  const pages = { '/projects/list': html({ body, router: true }) };
  await withService({ pages }, async ({ page, errors }) => {
    await page.goto(`${ORIGIN}/projects/list?page=1`);
    await ready(page);
    for (let i = 0; i < cases.length; i++) {
      await page.evaluate(() => { window.__prefetches.length = 0; });
      await press(page, `#c${i}`);
      const got = await page.evaluate(() => window.__prefetches.map((p) => [p.href, p.kind]));
      const [href, attrs, want] = cases[i];
      assert.deepEqual(got, want === null ? [] : [[want, 'full']], `${href} ${attrs}`);
    }
    await press(page, '#nohref');
    assert.deepEqual(await prefetches(page), []);
    assert.deepEqual(errors, []);
  });
});

test('a press with another button or a modifier key prefetches nothing', async () => {
  const pages = { '/a': html({ body: '<a id="l" href="/projects/1">x</a>', router: true }) };
  await withService({ pages }, async ({ page }) => {
    await page.goto(`${ORIGIN}/a`);
    await ready(page);
    for (const init of [{ button: 1 }, { button: 2 }, { ctrlKey: true }, { shiftKey: true }, { altKey: true }, { metaKey: true }]) {
      await press(page, '#l', init);
      assert.deepEqual(await prefetches(page), [], JSON.stringify(init));
    }
    await press(page, '#l');
    assert.deepEqual(await prefetches(page), ['/projects/1']);
  });
});

test('the same address is prefetched again only once 25 s have passed', async () => {
  const pages = { '/a': html({ body: '<a id="l" href="/projects/1">x</a><a id="m" href="/projects/2">y</a>', router: true }) };
  await withService({ pages, clock: CLOCK }, async ({ page }) => {
    await page.goto(`${ORIGIN}/a`);
    await ready(page);
    await press(page, '#l');
    await page.clock.runFor(24999);
    await press(page, '#l');
    await press(page, '#m');
    assert.deepEqual(await prefetches(page), ['/projects/1', '/projects/2']);
    await page.clock.runFor(1);
    await press(page, '#l');
    assert.deepEqual(await prefetches(page), ['/projects/1', '/projects/2', '/projects/1']);
  });
});

test('a router that refuses is asked once more without options, and never again within 25 s', async () => {
  const router = (mode) => `<script>
    window.__calls = [];
    window.next = { router: { prefetch: function () {
      window.__calls.push([].slice.call(arguments).map(function (a) { return typeof a === 'object' ? a.kind : a; }));
      if ('${mode}' === 'reject') return Promise.reject(new Error('no'));
      if ('${mode}' === 'throw-once' && arguments.length > 1) throw new Error('no options');
      if ('${mode}' === 'throw') throw new Error('no');
    } } };</script>`;
  const cases = [
    ['throw-once', [['/p/1', 'full'], ['/p/1']]],
    ['throw', [['/p/1', 'full'], ['/p/1']]],
    ['reject', [['/p/1', 'full']]],
  ];
  const pages = Object.fromEntries(cases.map(([mode]) => [`/${mode}`, html({ body: '<a id="l" href="/p/1">x</a>', head: router(mode) })]));
  await withService({ pages }, async ({ page, errors }) => {
    for (const [mode, calls] of cases) {
      await page.goto(`${ORIGIN}/${mode}`);
      await ready(page);
      await press(page, '#l');
      await press(page, '#l');
      await drained(page);
      assert.deepEqual(await page.evaluate(() => window.__calls), calls, mode);
      assert.deepEqual(errors, [], mode);
    }
  });
});

test('without a router nothing is recorded, so a later router still gets the address', async () => {
  const pages = { '/a': html({ body: '<a id="l" href="/p/1">x</a>' }) };
  await withService({ pages }, async ({ page, errors }) => {
    await page.goto(`${ORIGIN}/a`);
    await ready(page);
    await press(page, '#l');
    await page.evaluate(() => {
      window.__prefetches = [];
      window.next = { router: { prefetch: (href) => { window.__prefetches.push({ href }); } } };
    });
    await press(page, '#l');
    assert.deepEqual(await prefetches(page), ['/p/1']);
    assert.deepEqual(errors, []);
  });
});

test('a resting pointer prefetches after 50 ms, and only the last of several links', async () => {
  const body = '<a id="a" href="/p/a">a</a><a id="b" href="/p/b"><span id="bs">b</span></a><div id="plain">-</div><a id="ext" href="https://example.com/">e</a>';
  const pages = { '/h': html({ body, router: true }) };
  const over = (page, sel) => page.evaluate((s) => document.querySelector(s).dispatchEvent(new PointerEvent('pointerover', { bubbles: true })), sel);
  await withService({ pages, clock: CLOCK }, async ({ page }) => {
    await page.goto(`${ORIGIN}/h`);
    await ready(page);
    await over(page, '#a');
    await page.clock.runFor(30);
    await over(page, '#bs');
    await page.clock.runFor(49);
    assert.deepEqual(await prefetches(page), []);
    await page.clock.runFor(1);
    assert.deepEqual(await prefetches(page), ['/p/b']);

    // Moving on to something that is not a prefetchable link keeps the pending one.
    await page.clock.runFor(30000);
    await over(page, '#a');
    await over(page, '#plain');
    await over(page, '#ext');
    await page.clock.runFor(50);
    assert.deepEqual(await prefetches(page), ['/p/b', '/p/a']);
  });
});

// Notes when each idle callback runs and the timeout it was asked with.
const IDLE_PROBE = () => {
  window.__idle = [];
  const own = window.requestIdleCallback;
  window.requestIdleCallback = function (callback, options) {
    return own.call(window, (deadline) => {
      window.__idle.push({ at: Date.now(), timeout: options && options.timeout });
      return callback(deadline);
    }, options);
  };
};

test('the idle pass prefetches up to 14 navigation links, 180 ms apart, after 900 ms of quiet', async () => {
  const nav = [];
  for (let i = 1; i <= 6; i++) nav.push(`<a href="/n/${i}">${i}</a>`);
  nav.push('<a href="/n/1">dup</a>', '<a href="/logout">out</a>', '<a href="https://example.com/x">ext</a>', '<a>no href</a>');
  const body = `<header><a href="/h/1">h</a></header>
    <nav>${nav.join('')}</nav>
    <main><a href="/main/never">not a navigation area</a>
      <div role="navigation"><a href="/r/1">r1</a><a href="/r/2">r2</a></div></main>
    <aside><a href="/s/1">s1</a><a href="/s/2">s2</a></aside>
    <div data-sidebar="x"><a href="/d/1">d1</a><a href="/d/2">d2</a><a href="/d/3">d3</a><a href="/d/4">d4</a><a href="/d/5">d5</a></div>`;
  const pages = { '/home': html({ body, router: true, head: '<script>addEventListener("load", () => { window.__loadAt = Date.now(); });</script>' }) };
  const expected = ['/h/1', '/n/1', '/n/2', '/n/3', '/n/4', '/n/5', '/n/6', '/r/1', '/r/2', '/s/1', '/s/2', '/d/1', '/d/2', '/d/3'];
  await withService({ pages, clock: CLOCK, before: [IDLE_PROBE] }, async ({ page }) => {
    await page.goto(`${ORIGIN}/home`);
    await ready(page);
    await page.clock.runFor(899);
    assert.deepEqual(await prefetches(page), []);
    await page.clock.runFor(3000 + 2500);
    const calls = await page.evaluate(() => ({ load: window.__loadAt, idle: window.__idle, list: window.__prefetches }));
    assert.deepEqual(calls.list.map((c) => c.href), expected);
    const pass = calls.idle.find((i) => i.timeout === 2500);
    assert.ok(pass && pass.at - calls.load >= 900, 'waits for 900 ms of quiet first');
    const offsets = calls.list.map((c) => c.at - pass.at);
    assert.ok(offsets[0] <= 1, `first request right away, got ${offsets[0]}`);
    assert.deepEqual(offsets.slice(1), [180, 360, 540, 720, 900, 1080, 1260, 1440, 1620, 1800, 1980, 2160, 2340]);
    await page.clock.runFor(30000);
    assert.equal((await prefetches(page)).length, 14, 'one pass per quiet spell');
  });
});

test('without requestIdleCallback the idle pass runs 200 ms after the quiet spell', async () => {
  const noIdle = () => { window.requestIdleCallback = undefined; };
  const pages = { '/home': html({ body: '<nav><a href="/n/1">1</a></nav>', router: true, head: '<script>addEventListener("load", () => { window.__loadAt = Date.now(); });</script>' }) };
  await withService({ pages, clock: CLOCK, before: [noIdle] }, async ({ page }) => {
    await page.goto(`${ORIGIN}/home`);
    await ready(page);
    await page.clock.runFor(3000);
    const got = await page.evaluate(() => window.__prefetches.map((p) => p.at - window.__loadAt));
    assert.equal(got.length, 1);
    assert.ok(got[0] >= 1100 && got[0] <= 1102, `at ${got[0]} ms after load`);
  });
});

test('a client-side page change runs the idle pass again once things are quiet', async () => {
  const body = '<nav><a href="/n/1">1</a><a href="/n/2">2</a></nav>';
  const pages = { '/home': html({ body, router: true }) };
  await withService({ pages, clock: CLOCK }, async ({ page }) => {
    await page.goto(`${ORIGIN}/home`);
    await ready(page);
    await page.clock.runFor(5000);
    assert.deepEqual(await prefetches(page), ['/n/1', '/n/2']);
    await page.clock.runFor(30000);
    // Three quick changes: a single pass follows the last; /n/1 is now the current page.
    for (const p of ['/x', '/y', '/n/1']) {
      await page.evaluate((to) => history.pushState(null, '', to), p);
      await page.clock.runFor(300);
    }
    await page.clock.runFor(5000);
    assert.deepEqual(await prefetches(page), ['/n/1', '/n/2', '/n/2']);
  });
});

const barState = (page) => page.evaluate(() => {
  const bar = document.getElementById('kx-progress');
  if (!bar) return null;
  return { parent: bar.parentNode && bar.parentNode.localName, transition: bar.style.transition, transform: bar.style.transform, opacity: bar.style.opacity };
});

const STARTED = { parent: 'body', transition: 'transform 1.2s cubic-bezier(0.1, 0.7, 0.2, 1), opacity 0.2s', transform: 'scaleX(0.75)', opacity: '1' };
// As the browser writes "transform .2s ease-out, opacity .35s ease .15s" back.
const DONE = { parent: 'body', transition: 'transform 0.2s ease-out, opacity 0.35s 0.15s', transform: 'scaleX(1)', opacity: '0' };

test('the bar runs from the click on a link until the address changes', async () => {
  const body = '<a id="go" data-spa="400" href="/projects/5">go</a>';
  const pages = { '/home': html({ body, router: true, spa: true }) };
  await withService({ pages, clock: CLOCK }, async ({ page }) => {
    await page.goto(`${ORIGIN}/home`);
    await ready(page);
    assert.equal(await barState(page), null, 'mounted only on first use');
    // The start is forced to 8 % before growing, so the growth is animated from there.
    await page.evaluate(() => {
      window.__barSteps = [];
      new MutationObserver((records) => records.forEach((r) => window.__barSteps.push(r.oldValue)))
        .observe(document.body, { subtree: true, attributes: true, attributeFilter: ['style'], attributeOldValue: true });
    });
    await page.click('#go');
    assert.deepEqual(await barState(page), STARTED);
    const steps = await page.evaluate(() => window.__barSteps);
    assert.ok(steps.includes('transition: none; opacity: 1; transform: scaleX(0.08);'), steps.join(' | '));
    await page.clock.runFor(399);
    assert.deepEqual(await barState(page), STARTED);
    await page.clock.runFor(1);
    assert.equal(page.url(), `${ORIGIN}/projects/5`);
    await page.clock.runFor(20);
    assert.deepEqual(await barState(page), DONE);
  });
});

test('the bar ends on its own after 12 s when the address never changes', async () => {
  const body = '<a id="go" href="/projects/5" onclick="event.preventDefault()">go</a>';
  const pages = { '/home': html({ body }) };
  await withService({ pages, clock: CLOCK }, async ({ page }) => {
    await page.goto(`${ORIGIN}/home`);
    await ready(page);
    await page.click('#go');
    // Replacing the state with the same address is no page change.
    await page.evaluate(() => history.replaceState({ same: true }, '', location.href));
    await page.clock.runFor(11999);
    assert.deepEqual(await barState(page), STARTED);
    await page.clock.runFor(1);
    assert.deepEqual(await barState(page), DONE);
  });
});

test('a page change by the back button also ends the bar', async () => {
  const body = '<a id="go" href="/projects/5" onclick="event.preventDefault()">go</a>';
  const pages = { '/home': html({ body }) };
  await withService({ pages }, async ({ page }) => {
    await page.goto(`${ORIGIN}/home`);
    await ready(page);
    await page.evaluate(() => history.pushState(null, '', '/home?step=2'));
    await page.click('#go');
    assert.deepEqual(await barState(page), STARTED);
    await page.evaluate(() => history.back());
    await page.waitForFunction(() => document.getElementById('kx-progress').style.opacity === '0');
    assert.deepEqual(await barState(page), DONE);
  });
});

test('clicks that do not start the bar: modifiers, other buttons, the current page, other targets', async () => {
  const body = `<a id="here" href="/home">here</a><a id="blank" target="_blank" href="/x" onclick="event.preventDefault()">b</a>
    <a id="go" href="/projects/5" onclick="event.preventDefault()">go</a><a id="out" href="https://example.com/">out</a>`;
  const pages = { '/home': html({ body }) };
  await withService({ pages }, async ({ page }) => {
    await page.goto(`${ORIGIN}/home`);
    await ready(page);
    // Stop every default action so the page stays put.
    await page.evaluate(() => addEventListener('click', (e) => e.preventDefault()));
    await page.click('#go', { modifiers: ['Control'] });
    await page.click('#go', { modifiers: ['Shift'] });
    await page.click('#go', { modifiers: ['Alt'] });
    await page.click('#go', { button: 'right' });
    await page.evaluate(() => document.getElementById('go').dispatchEvent(new MouseEvent('click', { bubbles: true, button: 1 })));
    await page.click('#here');
    await page.click('#out');
    assert.equal(await barState(page), null);
    await page.click('#go');
    assert.deepEqual(await barState(page), STARTED);
  });
});

test('a second start of the speed layer in the same document does nothing', async () => {
  // The whole script twice at document start: the second kxSpeed must find the first running.
  const body = '<nav><a href="/n/1">1</a></nav><a id="l" href="/p/1">x</a><a id="go" href="/p/2" onclick="event.preventDefault()">go</a>';
  const pages = { '/a': html({ body, router: true }) };
  await withService({ pages, clock: CLOCK, before: [{ content: pageScript() }] }, async ({ page }) => {
    await page.goto(`${ORIGIN}/a`);
    await ready(page);
    await press(page, '#l');
    await page.click('#go');
    await page.clock.runFor(5000);
    assert.deepEqual(await prefetches(page), ['/p/1', '/p/2', '/n/1']);
    assert.equal(await page.evaluate(() => document.querySelectorAll('#kx-progress').length), 1);
  });
});
