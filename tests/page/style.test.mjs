// The page style sheet as the browser applies it: computed styles of each rule group.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch } from './lib/browser.mjs';
import { openServiceFor, finishAnimations, runClockUntil, waitUntil, html, ORIGIN } from './lib/service_fixture.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

// Time stands still in every test here: animations and transitions show their first frame
// until a test runs them to their end.
const withService = (options, fn) => openServiceFor(browser, { clock: Date.UTC(2025, 2, 1, 9), ...options }, fn);

const styled = (page) => waitUntil(page, 'the style sheet', () => !!document.getElementById('kx-desktop-css'));

// The sign-in screen comes on at the first idle moment after load.
async function signInScreen(page) {
  await page.waitForFunction(() => document.readyState === 'complete');
  await runClockUntil(page, 'the sign-in screen coming on', () => document.documentElement.hasAttribute('data-kx-auth'));
}

// The layout the sign-in page's rules expect, with names to look elements up by.
const SIGN_IN = `
  <main>
    <button id="back" class="back">رجوع</button>
    <div class="max-w-sm">
      <div id="head"><svg id="logo" width="40" height="40"></svg><svg id="logo2"></svg></div>
      <h1 id="title">تسجيل الدخول</h1>
      <div id="c" class="card" style="background:rgb(20, 30, 50);border-radius:16px">
        <div class="grid"><button id="switch" type="button">دخول</button><button type="button">حساب جديد</button></div>
        <p id="c2">2</p><p id="c3">3</p><p id="c4">4</p>
        <form class="flex" id="f">
          <p id="f1">1</p><p>2</p><p>3</p><p id="f4">4</p><p id="f5">5</p><p id="f6">6</p><p>7</p><p>8</p><p id="f9">9</p><p id="f10">10</p>
          <input class="input" id="in"><button class="btn-primary" id="go">دخول</button><a class="btn" id="alt" href="#">Google</a>
        </form>
        <p id="c6">6</p>
      </div>
      <p id="m4">4</p>
    </div>
    <button class="btn-primary" id="solo">بلا حركة دخول</button>
  </main>`;

const signInPage = (extra = {}) => html({ body: SIGN_IN, style: 'body{margin:0;background:#0b1020;color:#fff}', ...extra });

function computed(page, selector, props, pseudo = null) {
  return page.evaluate(([sel, ps, pse]) => {
    const cs = getComputedStyle(document.querySelector(sel), pse);
    return Object.fromEntries(ps.map((p) => [p, cs.getPropertyValue(p)]));
  }, [selector, props, pseudo]);
}

const ANIMATION = ['animation-name', 'animation-duration', 'animation-timing-function', 'animation-delay',
  'animation-iteration-count', 'animation-direction', 'animation-fill-mode'];
// The animation longhands, from "name duration timing delay count direction fill".
function animation(text) {
  const [name, duration, timing, delay, count, direction, fill] = text.split(' | ');
  return { 'animation-name': name, 'animation-duration': duration, 'animation-timing-function': timing, 'animation-delay': delay,
    'animation-iteration-count': count, 'animation-direction': direction, 'animation-fill-mode': fill };
}
const animationOf = (page, sel, pseudo = null) => computed(page, sel, ANIMATION, pseudo);
// Layout rounds lengths to 1/64 px; compare them to a tenth of a pixel.
const tenths = (values) => Object.fromEntries(Object.entries(values).map(([k, v]) =>
  [k, v.replace(/^-?\d+\.\d+px$/, (m) => `${Math.round(parseFloat(m) * 10) / 10}px`)]));

test('the loading bar sits on the top edge and grows from the right unless the page is ltr', async () => {
  const cases = [['rtl', 'right'], ['', 'right'], ['ltr', 'left']];
  const pages = Object.fromEntries(cases.map(([dir]) => [`/p-${dir}`, html({ dir, body: '<div id="kx-progress"></div>' })]));
  await withService({ pages, viewport: { width: 1000, height: 700 } }, async ({ page }) => {
    for (const [dir, from] of cases) {
      await page.goto(`${ORIGIN}/p-${dir}`);
      await styled(page);
      const got = await computed(page, '#kx-progress', ['position', 'top', 'left', 'right', 'width', 'height', 'z-index',
        'background-image', 'box-shadow', 'transform-origin', 'transform', 'opacity', 'pointer-events']);
      assert.deepEqual(got, {
        position: 'fixed', top: '0px', left: '0px', right: '0px', width: '1000px', height: '2.5px', 'z-index': '2147483647',
        'background-image': 'linear-gradient(90deg, rgb(104, 172, 251), rgb(36, 89, 248) 60%, rgb(143, 194, 255))',
        'box-shadow': 'rgba(79, 143, 250, 0.7) 0px 0px 10px 0px',
        'transform-origin': from === 'right' ? '1000px 1.25px' : '0px 1.25px',
        transform: 'matrix(0, 0, 0, 1, 0, 0)', opacity: '0', 'pointer-events': 'none',
      }, `dir="${dir}"`);
    }
  });
});

test('pressed buttons and button links shrink, unless disabled or transformed by the page', async () => {
  const body = `
    <button id="b">b</button>
    <button id="dis" disabled>d</button>
    <button id="sc" class="hover:scale-105">s</button>
    <button id="tr" class="-translate-y-1">t</button>
    <button id="ro" class="rotate-3">r</button>
    <a id="ab" class="btn" href="#">a</a>
    <a id="ap" class="btn-primary" href="#">p</a>
    <a id="at" class="btn translate-x-2" href="#">t</a>
    <a id="as" class="btn scale-95" href="#">s</a>
    <a id="a" href="#">plain</a>
    <span id="rb" role="button">rb</span>
    <span id="rt" role="tab">rt</span>`;
  const style = 'a, button, span { display: inline-block; margin: 4px; padding: 6px; }';
  const cases = [['#b', true], ['#dis', false], ['#sc', false], ['#tr', false], ['#ro', false],
    ['#ab', true], ['#ap', true], ['#at', false], ['#as', true], ['#a', false], ['#rb', false]];
  await withService({ pages: { '/p': html({ body, style }) } }, async ({ page }) => {
    await page.goto(`${ORIGIN}/p`);
    await styled(page);
    for (const [sel, shrinks] of cases) {
      const box = await page.locator(sel).boundingBox();
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      await page.mouse.down();
      await finishAnimations(page, sel); // the 60 ms ease, run to its end
      const got = await computed(page, sel, ['transform', 'transition']);
      await page.mouse.up();
      if (shrinks) assert.deepEqual(got, { transform: 'matrix(0.975, 0, 0, 0.975, 0, 0)', transition: 'transform 0.06s ease-out' }, sel);
      else assert.equal(got.transform, 'none', sel);
    }
    for (const sel of ['#b', '#a', '#rb', '#rt']) {
      assert.deepEqual(await computed(page, sel, ['touch-action', '-webkit-tap-highlight-color']),
        { 'touch-action': 'manipulation', '-webkit-tap-highlight-color': 'rgba(0, 0, 0, 0)' }, sel);
    }
  });
});

test('without the sign-in attribute none of the sign-in rules apply', async () => {
  await withService({ pages: { '/p': signInPage() } }, async ({ page }) => {
    await page.goto(`${ORIGIN}/p`);
    await styled(page);
    const off = {
      body: await computed(page, 'body', ['background-color']),
      main: await computed(page, 'main', ['position', 'z-index']),
      card: await computed(page, '#c', ['backdrop-filter', 'background-color', 'isolation']),
      before: await computed(page, '#c', ['content'], '::before'),
      child: await computed(page, '#c2', ['animation-name']),
      input: await computed(page, '#in', ['transition-property']),
    };
    assert.deepEqual(off, {
      body: { 'background-color': 'rgb(11, 16, 32)' },
      main: { position: 'static', 'z-index': 'auto' },
      card: { 'backdrop-filter': 'none', 'background-color': 'rgb(20, 30, 50)', isolation: 'auto' },
      before: { content: 'none' },
      child: { 'animation-name': 'none' },
      input: { 'transition-property': 'all' },
    });
    // The angle property is registered on every page, so the ring's turn can be animated.
    assert.equal(await page.evaluate(() => getComputedStyle(document.body).getPropertyValue('--kx-a')), '0deg');
  });
});

test('the sign-in page: transparent body, main above the layer, layer and its parts', async () => {
  await withService({ pages: { '/login': signInPage() } }, async ({ page }) => {
    await page.goto(`${ORIGIN}/login`);
    await signInScreen(page);
    assert.deepEqual(await computed(page, 'body', ['background-color']), { 'background-color': 'rgba(0, 0, 0, 0)' });
    assert.deepEqual(await computed(page, 'main', ['position', 'z-index']), { position: 'relative', 'z-index': '1' });
    assert.deepEqual(await computed(page, '#kx-auth-bg', ['position', 'top', 'bottom', 'left', 'right', 'z-index',
      'pointer-events', 'overflow', 'background-color']), {
      position: 'fixed', top: '0px', bottom: '0px', left: '0px', right: '0px', 'z-index': '0',
      'pointer-events': 'none', overflow: 'hidden', 'background-color': 'rgb(11, 16, 32)',
    });
    assert.deepEqual(await animationOf(page, '#kx-auth-bg'), animation('kx-fade | 1s | ease | 0s | 1 | normal | both'));
    assert.deepEqual(await computed(page, '#kx-auth-bg .kx-grid', ['position', 'top', 'left', 'background-image', 'background-size',
      'mask-image']), {
      position: 'absolute', top: '-2px', left: '-2px',
      'background-image': 'linear-gradient(rgba(104, 172, 251, 0.07) 1px, rgba(0, 0, 0, 0) 1px), linear-gradient(90deg, rgba(104, 172, 251, 0.07) 1px, rgba(0, 0, 0, 0) 1px)',
      'background-size': '44px 44px, 44px 44px',
      'mask-image': 'radial-gradient(70% 55% at 50% 40%, rgb(0, 0, 0) 20%, rgba(0, 0, 0, 0) 75%)',
    });
    assert.deepEqual(await animationOf(page, '#kx-auth-bg .kx-grid'), animation('kx-grid | 30s | linear | 0s | infinite | normal | none'));
    // 1 vmax is 13.6 px in a 1360 x 880 window.
    const blob = ['position', 'width', 'height', 'top', 'right', 'bottom', 'left', 'border-radius', 'filter', 'opacity',
      'will-change', 'background-image'];
    const b1 = await computed(page, '#kx-auth-bg .b1', blob);
    assert.deepEqual({ ...tenths(b1), left: null, bottom: null }, {
      position: 'absolute', width: '625.6px', height: '625.6px', top: '-244.8px', right: '-163.2px', bottom: null, left: null,
      'border-radius': '50%', filter: 'blur(70px)', opacity: '0.55', 'will-change': 'transform',
      'background-image': 'radial-gradient(circle, rgb(36, 89, 248) 0%, rgba(0, 0, 0, 0) 65%)',
    });
    assert.deepEqual(await animationOf(page, '#kx-auth-bg .b1'), animation('kx-drift1 | 18s | ease-in-out | 0s | infinite | alternate | none'));
    const b2 = await computed(page, '#kx-auth-bg .b2', ['width', 'bottom', 'left', 'background-image']);
    assert.deepEqual(tenths(b2), { width: '544px', bottom: '-272px', left: '-190.4px',
      'background-image': 'radial-gradient(circle, rgb(104, 172, 251) 0%, rgba(0, 0, 0, 0) 65%)' });
    assert.deepEqual(await animationOf(page, '#kx-auth-bg .b2'), animation('kx-drift2 | 22s | ease-in-out | 0s | infinite | alternate | none'));
    const b3 = await computed(page, '#kx-auth-bg .b3', ['width', 'top', 'left', 'opacity', 'background-image']);
    assert.deepEqual(tenths(b3), { width: '353.6px', top: '334.4px', left: '748px', opacity: '0.33',
      'background-image': 'radial-gradient(circle, rgb(123, 92, 255) 0%, rgba(0, 0, 0, 0) 65%)' });
    assert.deepEqual(await animationOf(page, '#kx-auth-bg .b3'), animation('kx-drift3 | 26s | ease-in-out | 0s | infinite | alternate | none'));
    assert.deepEqual(await computed(page, '#kx-auth-bg canvas', ['position', 'top', 'left', 'width', 'height']),
      { position: 'absolute', top: '0px', left: '0px', width: '1360px', height: '880px' });
    assert.deepEqual(await computed(page, '#kx-auth-bg .kx-par', ['position', 'top', 'transition']),
      { position: 'absolute', top: '0px', transition: 'transform 0.6s cubic-bezier(0.2, 0.8, 0.2, 1)' });
  });
});

test('a light page gets lighter blobs', async () => {
  const pages = { '/login': signInPage({ style: 'body{margin:0;background:#fff}' }) };
  await withService({ pages }, async ({ page }) => {
    await page.goto(`${ORIGIN}/login`);
    await signInScreen(page);
    assert.equal((await computed(page, '#kx-auth-bg .b1', ['opacity'])).opacity, '0.28');
    assert.equal((await computed(page, '#kx-auth-bg .b3', ['opacity'])).opacity, '0.168');
    assert.equal((await computed(page, '#kx-auth-bg', ['background-color']))['background-color'], 'rgb(255, 255, 255)');
  });
});

test('the page enters in steps: heading block, card children and the form from its fifth child', async () => {
  await withService({ pages: { '/login': signInPage() } }, async ({ page }) => {
    await page.goto(`${ORIGIN}/login`);
    await signInScreen(page);
    const cases = [
      ['#head', 'kx-up', '0.8s', '0.05s'], ['#title', 'kx-up', '0.8s', '0.2s'], ['#c', 'kx-up', '0.8s', '0.55s'], ['#m4', 'kx-up', '0.8s', '0s'],
      ['#back', 'kx-fade', '0.8s', '0.6s'],
      ['.card > .grid', 'kx-up', '0.7s', '0.32s'], ['#c2', 'kx-up', '0.7s', '0.4s'], ['#c3', 'kx-up', '0.7s', '0.46s'],
      ['#c4', 'kx-up', '0.7s', '0.5s'], ['#f', 'kx-up', '0.7s', '0s'], ['#c6', 'kx-up', '0.7s', '0s'],
      ['#f1', 'kx-up', '0.7s', '0s'], ['#f4', 'kx-up', '0.7s', '0s'], ['#f5', 'kx-up', '0.7s', '0.54s'],
      ['#f6', 'kx-up', '0.7s', '0.6s'], ['#f9', 'kx-up', '0.7s', '0.78s'], ['#f10', 'kx-up', '0.7s', '0s'],
    ];
    for (const [sel, name, duration, delay] of cases) {
      assert.deepEqual(await computed(page, sel, ['animation-name', 'animation-duration', 'animation-delay', 'animation-fill-mode']),
        { 'animation-name': name, 'animation-duration': duration, 'animation-delay': delay, 'animation-fill-mode': 'both' }, sel);
    }
    assert.deepEqual(await computed(page, '#logo', ['animation-name', 'animation-delay', 'animation-iteration-count', 'filter']), {
      'animation-name': 'kx-pop, kx-float', 'animation-delay': '0.1s, 1.2s', 'animation-iteration-count': '1, infinite',
      filter: 'drop-shadow(rgba(36, 89, 248, 0.45) 0px 10px 28px)',
    });
    assert.equal((await computed(page, '#logo2', ['animation-name']))['animation-name'], 'none');
  });
});

test('the card: glass, a turning ring and a light at the pointer', async () => {
  await withService({ pages: { '/login': signInPage() } }, async ({ page }) => {
    await page.goto(`${ORIGIN}/login`);
    await signInScreen(page);
    const card = await computed(page, '#c', ['position', 'isolation', 'backdrop-filter', 'background-color']);
    assert.deepEqual({ ...card, 'background-color': null }, { position: 'relative', isolation: 'isolate',
      'backdrop-filter': 'blur(16px) saturate(1.4)', 'background-color': null });
    // The card's own colour, 72 % opaque.
    assert.match(card['background-color'], /^(color\(srgb 0\.0784\d* 0\.1176\d* 0\.196\d* \/ 0\.72\)|rgba\(20, 30, 50, 0\.72\))$/);
    const ring = await computed(page, '#c', ['content', 'position', 'top', 'left', 'padding-top', 'border-top-left-radius',
      'pointer-events', 'z-index', 'mask-composite', 'animation-name', 'animation-duration', 'animation-iteration-count'], '::before');
    assert.deepEqual(ring, { content: '""', position: 'absolute', top: '-1px', left: '-1px', 'padding-top': '1px',
      'border-top-left-radius': '16px', 'pointer-events': 'none', 'z-index': '-1', 'mask-composite': 'exclude, exclude',
      'animation-name': 'kx-spin', 'animation-duration': '7s', 'animation-iteration-count': 'infinite' });
    // The registered angle actually turns: a quarter of the way through, a quarter turn.
    const angle = await page.evaluate(() => {
      document.getAnimations().find((a) => a.animationName === 'kx-spin').currentTime = 1750;
      return getComputedStyle(document.getElementById('c'), '::before').getPropertyValue('--kx-a');
    });
    assert.equal(angle, '90deg');
    const light = await computed(page, '#c', ['content', 'top', 'z-index', 'background-image'], '::after');
    assert.deepEqual(light, { content: '""', top: '0px', 'z-index': '-1',
      'background-image': 'radial-gradient(600px at 50% 0%, rgba(104, 172, 251, 0.1), rgba(0, 0, 0, 0) 40%)' });
    await page.mouse.move(700, 300);
    assert.match((await computed(page, '#c', ['background-image'], '::after'))['background-image'],
      /^radial-gradient\(600px at -?[\d.]+px -?[\d.]+px, /);
  });
});

test('controls: the main button shines, buttons and fields ease their changes', async () => {
  await withService({ pages: { '/login': signInPage() } }, async ({ page }) => {
    await page.goto(`${ORIGIN}/login`);
    await signInScreen(page);
    assert.deepEqual(await computed(page, '#go', ['position', 'overflow', 'transition']),
      { position: 'relative', overflow: 'hidden', transition: 'transform 0.15s, box-shadow 0.25s, filter 0.2s' });
    const shine = await computed(page, '#go', ['content', 'position', 'width', 'left', 'transform'], '::after');
    assert.deepEqual({ ...shine, width: null, left: null },
      { content: '""', position: 'absolute', width: null, left: null, transform: 'matrix(1, 0, -0.36397, 1, 0, 0)' });
    // 40 % wide, starting 60 % of the button's width before its left edge.
    assert.ok(Math.abs(parseFloat(shine.left) / parseFloat(shine.width) + 1.5) < 0.001, JSON.stringify(shine));
    assert.deepEqual(await animationOf(page, '#go', '::after'), animation('kx-shine | 3.6s | ease-in-out | 1.6s | infinite | normal | none'));
    assert.equal((await computed(page, '#alt', ['transition']))['transition'],
      'transform 0.15s, border-color 0.2s, background-color 0.2s, box-shadow 0.25s');
    assert.equal((await computed(page, '#in', ['transition']))['transition'], 'border-color 0.2s, box-shadow 0.25s, background-color 0.2s');
    assert.equal((await computed(page, '#switch', ['transition']))['transition'],
      'background-color 0.3s, color 0.3s, box-shadow 0.3s, transform 0.15s');

    // Hover and focus values, once the entry animations and the eased changes have run.
    await finishAnimations(page);
    const settles = (sel, prop, value) => waitUntil(page, `${sel} ${prop}: ${value}`, ([s2, p, v]) => {
      const el = document.querySelector(s2);
      for (const a of el.getAnimations()) if (a.effect.getComputedTiming().endTime !== Infinity) a.finish();
      return getComputedStyle(el).getPropertyValue(p) === v;
    }, [sel, prop, value]);
    await page.hover('#go');
    await settles('#go', 'box-shadow', 'rgba(36, 89, 248, 0.65) 0px 10px 30px -6px');
    // The entry animation's fill holds "filter: none" on the form's own button, so the
    // brightening shows on a main button that did not animate in.
    await page.hover('#solo');
    await settles('#solo', 'filter', 'brightness(1.06)');
    await page.hover('#alt');
    await settles('#alt', 'box-shadow', 'rgba(104, 172, 251, 0.45) 0px 6px 20px -8px');
    await page.focus('#in');
    await settles('#in', 'box-shadow', 'rgba(79, 143, 250, 0.18) 0px 0px 0px 4px, rgba(79, 143, 250, 0.5) 0px 0px 24px -6px');
  });
});

test('reduced motion stops every animation and transition while the sign-in screen is on', async () => {
  const body = SIGN_IN + '<a id="go-on" href="/projects/1" onclick="event.preventDefault()">go</a>';
  const pages = {
    '/login': html({ body, style: 'body{margin:0;background:#0b1020}' }),
    '/p': html({ body: '<a id="go-on" href="/projects/1" onclick="event.preventDefault()">go</a>' }),
  };
  await withService({ pages, reducedMotion: 'reduce' }, async ({ page }) => {
    await page.goto(`${ORIGIN}/login`);
    await signInScreen(page);
    await page.click('#go-on');
    for (const sel of ['#kx-auth-bg', '#kx-auth-bg .kx-grid', '#kx-auth-bg .b1', '#kx-auth-bg .kx-par', '#c', '#c2', '#f5', '#logo', '#go', '#in', '#kx-progress']) {
      assert.deepEqual(await computed(page, sel, ['animation-name', 'transition-property']),
        { 'animation-name': 'none', 'transition-property': 'none' }, sel);
    }
    // Pressed buttons still shrink, at once.
    const box = await page.locator('#switch').boundingBox();
    await page.mouse.move(box.x + 5, box.y + 5);
    await page.mouse.down();
    assert.deepEqual(await computed(page, '#switch', ['transform', 'transition-property']),
      { transform: 'matrix(0.975, 0, 0, 0.975, 0, 0)', 'transition-property': 'none' });
    await page.mouse.up();

    // Off the sign-in screen the bar keeps its own transitions.
    await page.goto(`${ORIGIN}/p`);
    await page.waitForFunction(() => window.__kxSpeed === true);
    await page.click('#go-on');
    assert.equal((await computed(page, '#kx-progress', ['transition-property']))['transition-property'], 'transform, opacity');
  });
});

test('the animations run through the frames the screen is drawn with', async () => {
  await withService({ pages: { '/login': signInPage() } }, async ({ page }) => {
    await page.goto(`${ORIGIN}/login`);
    await signInScreen(page);
    const frames = await page.evaluate(() => {
      const byName = {};
      for (const a of document.getAnimations()) {
        if (!a.animationName || a.animationName === 'kx-spin') continue;
        byName[a.animationName] = a.effect.getKeyframes().map(({ offset, computedOffset, easing, composite, ...values }) =>
          [offset, Object.values(values).join(' / ')]);
      }
      return byName;
    });
    // vmax lengths as the browser resolves them in a 1360 x 880 window (1 vmax = 13.6 px).
    assert.deepEqual(frames, {
      'kx-up': [[0, 'translateY(18px) scale(0.985) / blur(4px) / 0'], [1, 'none / none / 1']],
      'kx-fade': [[0, '0'], [1, '1']],
      'kx-pop': [[0, 'scale(0.4) rotate(-12deg) / 0'], [1, 'none / 1']],
      'kx-float': [[0, 'translateY(0px)'], [0.5, 'translateY(-7px)'], [1, 'translateY(0px)']],
      'kx-shine': [[0, '-60%'], [0.3, '130%'], [1, '130%']],
      'kx-grid': [[0, '0%, 0% / 0%, 0%'], [1, '44px, 44px / 44px, 44px']],
      'kx-drift1': [[0, 'none'], [1, 'translate(-122.4px, 95.2px) scale(1.12)']],
      'kx-drift2': [[0, 'none'], [1, 'translate(136px, -108.8px) scale(1.08)']],
      'kx-drift3': [[0, 'none'], [1, 'translate(-190.4px, -136px) scale(0.9)']],
    });
  });
});
