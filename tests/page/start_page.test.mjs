// The start page in headless Chromium: the service is a routed stand-in whose answers the
// tests hand out one by one, and the page's clock is paused so every timing is exact.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile, mkdir } from 'node:fs/promises';
import { fileURLToPath } from 'node:url';
import path from 'node:path';
import { launch } from './lib/browser.mjs';
import { ACTION_TIMEOUT, newPausedPage, finishAnimations } from './lib/service_fixture.mjs';

const START_PAGE = process.env.START_PAGE
  || fileURLToPath(new URL('../../build/context/assets/index.html', import.meta.url));
const SERVICE_HOST = process.env.SERVICE_HOST || 'tavrinai.com';
const ARTIFACTS_DIR = process.env.ARTIFACTS_DIR || '/tmp';
const ORIGIN = `https://${SERVICE_HOST}`;
// Stands in for the client's asset origin, so the page runs on an origin of its own.
const PAGE_URL = 'http://tavrin.localhost/index.html';
// The page's clock when it opens, and where it stands until a test moves it.
const T0 = new Date('2025-03-01T09:00:00Z').getTime();

// Records every fetch the page makes with the options it asked for (routed requests do not
// show mode or cache), every navigation it starts, and the body's transitions at the moment
// it starts leaving. The page's own records are complete the moment it acts; the routes see
// a request some time later.
const PAGE_PROBE = () => {
  window.__probes = [];
  const realFetch = window.fetch;
  window.fetch = function (input, init) {
    const req = new Request(input, init);
    const rec = {
      url: req.url, mode: req.mode, cache: req.cache,
      hasSignal: !!(init && init.signal), at: Date.now(), outcome: 'pending',
    };
    window.__probes.push(rec);
    const p = realFetch.apply(this, arguments);
    p.then((r) => { rec.outcome = 'resolved'; rec.type = r.type; },
      (e) => { rec.outcome = 'rejected:' + e.name; });
    return p;
  };
  // Every navigation the page starts, as it starts it: the start page's only way out.
  window.__leaving = [];
  navigation.addEventListener('navigate', (e) => {
    if (!e.destination.sameDocument) window.__leaving.push(e.destination.url);
  });
  document.addEventListener('DOMContentLoaded', () => {
    new MutationObserver(() => {
      if (document.body.classList.contains('out') && !window.__outTransitions) {
        window.__outTransitions = document.body.getAnimations().map((a) => ({
          property: a.transitionProperty, duration: a.effect.getTiming().duration,
        }));
      }
    }).observe(document.body, { attributes: true, attributeFilter: ['class'] });
  });
};

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function waitFor(cond, what, ms = 30000) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await cond();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(10);
  }
}

// The service: probes are held until a test answers or fails them; "/login" answers at once.
class FakeService {
  probes = [];
  logins = [];
  strays = [];

  async handle(route) {
    const url = new URL(route.request().url());
    if (url.pathname === '/version.json') {
      this.probes.push(route);
    } else if (url.pathname === '/login') {
      this.logins.push(route.request());
      await route.fulfill({ status: 200, contentType: 'text/html', body: '<!doctype html><title>login</title>' });
    } else {
      this.strays.push(url.href);
      await route.abort();
    }
  }

  probe(i) {
    return waitFor(() => this.probes[i], `probe #${i}`);
  }

  async answer(i, status = 200) {
    const route = await this.probe(i);
    await route.fulfill({ status, contentType: 'application/json', body: '{"version":"1"}' });
  }

  async fail(i) {
    const route = await this.probe(i);
    await route.abort('internetdisconnected');
  }
}

let browser;
let pageBytes;

before(async () => {
  pageBytes = await readFile(START_PAGE);
  browser = await launch();
  await mkdir(ARTIFACTS_DIR, { recursive: true });
});

after(async () => {
  await browser?.close();
});

async function openStartPage(t, { reducedMotion } = {}) {
  const context = await browser.newContext({ viewport: { width: 1360, height: 880 } });
  context.setDefaultTimeout(ACTION_TIMEOUT);
  t.after(() => context.close());
  const page = await newPausedPage(context, T0);
  const svc = new FakeService();
  const requests = [];
  page.on('request', (r) => requests.push(r.url()));
  await page.addInitScript(PAGE_PROBE);
  await page.route(PAGE_URL, (route) =>
    route.fulfill({ status: 200, contentType: 'text/html; charset=utf-8', body: pageBytes }));
  await page.route(`${ORIGIN}/**`, (route) => svc.handle(route));
  if (reducedMotion) await page.emulateMedia({ reducedMotion });
  await page.goto(PAGE_URL);
  await svc.probe(0);

  const state = () => page.evaluate(() => ({
    classes: [...document.body.classList].sort().join(' '),
    probes: window.__probes.length,
    leaving: window.__leaving,
    now: Date.now(),
  }));
  const hasClass = (c) => page.evaluate((c) => document.body.classList.contains(c), c);
  const settled = (i) => waitFor(
    () => page.evaluate((i) => window.__probes[i] && window.__probes[i].outcome !== 'pending', i),
    `probe #${i} to settle in the page`);
  return { page, svc, requests, state, hasClass, settled };
}

// Moves the paused clock to `ms` after the script started.
async function runTo(page, ms) {
  const now = await page.evaluate(() => Date.now());
  assert.ok(T0 + ms >= now, `clock already past ${ms} ms`);
  await page.clock.runFor(T0 + ms - now);
}

async function expectLeavesFor(page, svc, outAt) {
  await runTo(page, outAt + 379);
  // Still the start page, and it has not started to leave.
  assert.deepEqual(await page.evaluate(() => [location.href, window.__leaving]), [PAGE_URL, []],
    'sign-in page asked for before 380 ms had passed');
  await runTo(page, outAt + 380);
  const login = await waitFor(() => svc.logins[0], 'the sign-in page request');
  assert.equal(login.url(), `${ORIGIN}/login`);
  assert.ok(login.isNavigationRequest());
  await page.waitForURL(`${ORIGIN}/login`);
}

test('answered probe: leaves at 1300 ms after start at the earliest, then +380 ms', async (t) => {
  const cases = [
    { answerAt: 200, outAt: 1300 },
    { answerAt: 1300, outAt: 1300 },
    { answerAt: 5000, outAt: 5000 },
  ];
  for (const { answerAt, outAt } of cases) {
    await t.test(`answer at ${answerAt} ms`, async (t) => {
      const { page, svc, hasClass, settled } = await openStartPage(t);
      const historyBefore = await page.evaluate(() => history.length);
      await runTo(page, answerAt);
      await svc.answer(0);
      await settled(0);
      if (outAt > answerAt) {
        await runTo(page, outAt - 1);
        assert.equal(await hasClass('out'), false, '"out" before 1300 ms');
      }
      await runTo(page, outAt);
      assert.equal(await hasClass('out'), true, `"out" not added at ${outAt} ms`);
      assert.equal(await hasClass('no-net'), false);
      await expectLeavesFor(page, svc, outAt);
      // location.replace: the start page leaves no history entry behind.
      assert.equal(await page.evaluate(() => history.length), historyBefore);
      assert.equal(svc.probes.length, 1);
    });
  }
});

test('an error status still counts as the service answering', async (t) => {
  for (const status of [404, 500]) {
    await t.test(`status ${status}`, async (t) => {
      const { page, svc, settled } = await openStartPage(t);
      await svc.answer(0, status);
      await settled(0);
      assert.equal(await page.evaluate(() => window.__probes[0].type), 'opaque');
      await runTo(page, 1300);
      await expectLeavesFor(page, svc, 1300);
    });
  }
});

test('no answer: the offline notice shows at 8000 ms, not before', async (t) => {
  const { page, svc, state, hasClass } = await openStartPage(t);
  await runTo(page, 7999);
  assert.equal(await hasClass('no-net'), false, 'offline before the 8 s time-out');
  assert.equal(await page.locator('.offline').isVisible(), false);
  await runTo(page, 8000);
  await waitFor(() => hasClass('no-net'), 'the offline state');
  assert.equal(await page.evaluate(() => window.__probes[0].outcome), 'rejected:AbortError');
  assert.equal(await page.locator('.offline').isVisible(), true);
  assert.equal(await page.locator('.track').isVisible(), false);
  // Nothing retries on its own.
  await page.clock.runFor(60000);
  const s = await state();
  assert.deepEqual([s.probes, s.leaving], [1, []]);
  assert.equal(svc.probes.length, 1);
  assert.equal(svc.logins.length, 0);
});

test('network failure: the offline notice shows at once', async (t) => {
  const { page, svc, state, hasClass } = await openStartPage(t);
  await svc.fail(0);
  await waitFor(() => hasClass('no-net'), 'the offline state');
  const s = await state();
  assert.equal(s.now, T0, 'the clock had to move before the notice showed');
  assert.equal(s.classes, 'no-net');
  assert.equal(await page.locator('.offline').isVisible(), true);
});

test('retry hides the notice while probing again with a fresh "t", then leaves', async (t) => {
  const { page, svc, hasClass, settled } = await openStartPage(t);
  const retry = page.locator('#retry');

  await svc.fail(0);
  await waitFor(() => hasClass('no-net'), 'the offline state');
  await runTo(page, 3000);
  await retry.click();
  assert.equal(await hasClass('no-net'), false, 'notice still shown while probing');
  assert.equal(await page.locator('.offline').isVisible(), false);
  assert.equal(await page.locator('.track').isVisible(), true);

  // Fails again: back to the notice.
  await svc.fail(1);
  await waitFor(() => hasClass('no-net'), 'the offline state after a failed retry');
  await runTo(page, 3010);
  await retry.click();

  // Elapsed time counts from the page's start: a late success leaves at once.
  await svc.answer(2);
  await settled(2);
  await page.clock.runFor(0);
  assert.equal(await hasClass('out'), true);
  await expectLeavesFor(page, svc, 3010);

  // Each attempt carries the page's time of that attempt.
  assert.equal(svc.probes.length, 3);
  const ts = svc.probes.map((r) => {
    const url = new URL(r.request().url());
    assert.equal(`${url.origin}${url.pathname}`, `${ORIGIN}/version.json`);
    assert.deepEqual([...url.searchParams.keys()], ['t']);
    return url.searchParams.get('t');
  });
  assert.deepEqual(ts, [String(T0), String(T0 + 3000), String(T0 + 3010)]);
});

test('every probe asks with mode "no-cors", cache "no-store" and an abort signal', async (t) => {
  const { page, svc, hasClass } = await openStartPage(t);
  await svc.fail(0);
  await waitFor(() => hasClass('no-net'), 'the offline state');
  await runTo(page, 500);
  await page.locator('#retry').click();
  await svc.probe(1);
  await runTo(page, 900);
  await page.evaluate(() => dispatchEvent(new Event('online')));
  await runTo(page, 8900);
  await waitFor(() => hasClass('no-net'), 'the offline state after the time-out');
  await runTo(page, 9000);
  await page.evaluate(() => dispatchEvent(new Event('online')));
  await svc.probe(2);
  const probes = await page.evaluate(() => window.__probes);
  assert.equal(probes.length, 3);
  for (const p of probes) {
    assert.match(p.url, new RegExp(`^${ORIGIN.replace(/\./g, '\\.')}/version\\.json\\?t=\\d+$`));
    assert.equal(new URL(p.url).searchParams.get('t'), String(p.at));
    assert.equal(p.mode, 'no-cors');
    assert.equal(p.cache, 'no-store');
    assert.equal(p.hasSignal, true);
  }
  assert.equal(new Set(probes.map((p) => p.url)).size, 3, 'a "t" value was reused');
});

test('the "online" event probes again only in the offline state', async (t) => {
  const { page, svc, state, hasClass, settled } = await openStartPage(t);
  const fireOnline = () => page.evaluate(() => dispatchEvent(new Event('online')));
  const expectNoNewProbe = async (when, count) => {
    await fireOnline();
    const s = await state();
    assert.equal(s.probes, count, `"online" while ${when} started a probe`);
    assert.equal(svc.probes.length, count);
  };

  await expectNoNewProbe('probing', 1);
  await svc.fail(0);
  await waitFor(() => hasClass('no-net'), 'the offline state');
  await runTo(page, 100);
  await fireOnline();
  assert.equal(await hasClass('no-net'), false, '"online" in the offline state left the notice up');
  await svc.answer(1);
  await settled(1);
  await expectNoNewProbe('waiting', 2);
  await runTo(page, 1300);
  assert.equal(await hasClass('out'), true);
  await expectNoNewProbe('leaving', 2);
  await expectLeavesFor(page, svc, 1300);
});

test('document, texts and the looks that matter', async (t) => {
  const { page, svc, requests, hasClass } = await openStartPage(t);
  const doc = await page.evaluate(() => {
    const cs = (sel) => getComputedStyle(document.querySelector(sel));
    const text = (sel) => document.querySelector(sel).textContent;
    return {
      lang: document.documentElement.lang,
      dir: document.documentElement.dir,
      direction: cs('body').direction,
      charset: document.characterSet,
      viewport: document.querySelector('meta[name=viewport]').content,
      title: document.title,
      word: text('.word'),
      tag: text('.tag'),
      offlineTitle: text('.offline b'),
      offlineText: text('.offline p'),
      retry: text('#retry'),
      retryType: document.querySelector('#retry').type,
      alert: document.querySelector('.offline').getAttribute('role'),
      logoHidden: document.querySelector('svg.logo').getAttribute('aria-hidden'),
      viewBox: document.querySelector('svg.logo').getAttribute('viewBox'),
      shapes: [...document.querySelectorAll('svg.logo path')].map((p) => p.getAttribute('class')),
      background: cs('body').backgroundColor,
      color: cs('body').color,
      display: cs('body').display,
      userSelect: cs('body').userSelect,
      transition: [cs('body').transitionProperty, cs('body').transitionDuration],
      logoSize: [cs('svg.logo').width, cs('svg.logo').height],
      offline: cs('.offline').display,
      track: cs('.track').display,
    };
  });
  assert.deepEqual(doc, {
    lang: 'ar', dir: 'rtl', direction: 'rtl', charset: 'UTF-8',
    viewport: 'width=device-width, initial-scale=1',
    title: 'تافرين',
    word: 'تافرين',
    tag: 'شغلك الحر كله في مكان واحد',
    offlineTitle: 'مفيش إنترنت',
    offlineText: 'تافرين محتاج إنترنت علشان يفتح حسابك. اتأكد من الاتصال وجرّب تاني.',
    retry: 'جرّب تاني',
    retryType: 'button',
    alert: 'alert',
    logoHidden: 'true',
    viewBox: '34.5 34.5 91 91',
    shapes: ['back', 'front', 'ink'],
    background: 'rgb(6, 10, 23)',
    color: 'rgb(232, 238, 255)',
    display: 'grid',
    userSelect: 'none',
    transition: ['opacity, transform, filter', '0.45s, 0.45s, 0.45s'],
    logoSize: ['120px', '120px'],
    offline: 'none',
    track: 'block',
  });

  // The logo sits in the middle of the window.
  const box = await page.locator('svg.logo').boundingBox();
  assert.ok(Math.abs(box.x + box.width / 2 - 680) < 2, `logo not centred: ${JSON.stringify(box)}`);
  await finishAnimations(page);
  await page.screenshot({ path: path.join(ARTIFACTS_DIR, 'start_page.png') });

  await svc.fail(0);
  await waitFor(() => hasClass('no-net'), 'the offline state');
  const offline = await page.evaluate(() => ({
    offline: getComputedStyle(document.querySelector('.offline')).display,
    track: getComputedStyle(document.querySelector('.track')).display,
  }));
  assert.deepEqual(offline, { offline: 'flex', track: 'none' });
  await finishAnimations(page);
  await page.screenshot({ path: path.join(ARTIFACTS_DIR, 'start_page_offline.png') });

  // Self-contained: the page itself and the probe are all it ever asks for.
  assert.deepEqual(requests, [PAGE_URL, `${ORIGIN}/version.json?t=${T0}`]);
  assert.deepEqual(svc.strays, []);
});

const ANIMATED = {
  '.glow': 'breathe',
  '.back': 'pop',
  '.front': 'slide',
  '.ink': 'fade',
  '.word': 'up',
  '.tag': 'up',
  '.track': 'up',
  '.track i': 'run',
  '.offline': 'up',
};

test('reduced motion turns every animation off but keeps the exit fade', async (t) => {
  for (const reducedMotion of ['no-preference', 'reduce']) {
    await t.test(reducedMotion, async (t) => {
      const { page, svc, settled, hasClass } = await openStartPage(t, { reducedMotion });
      const names = await page.evaluate((sels) => Object.fromEntries(sels.map((s) =>
        [s, getComputedStyle(document.querySelector(s)).animationName])), Object.keys(ANIMATED));
      const expected = reducedMotion === 'reduce'
        ? Object.fromEntries(Object.keys(ANIMATED).map((s) => [s, 'none']))
        : ANIMATED;
      assert.deepEqual(names, expected);
      if (reducedMotion === 'reduce') {
        // Shown in their final state at once.
        const opacities = await page.evaluate(() => ['.back', '.front', '.ink', '.word', '.tag', '.track']
          .map((s) => getComputedStyle(document.querySelector(s)).opacity));
        assert.deepEqual(opacities, ['1', '1', '1', '1', '1', '1']);
      }
      await svc.answer(0);
      await settled(0);
      await runTo(page, 1300);
      assert.equal(await hasClass('out'), true);
      const transitions = await page.evaluate(() => window.__outTransitions);
      assert.deepEqual(transitions.map((x) => x.property).sort(), ['filter', 'opacity', 'transform']);
      assert.ok(transitions.every((x) => x.duration === 450), JSON.stringify(transitions));
    });
  }
});
