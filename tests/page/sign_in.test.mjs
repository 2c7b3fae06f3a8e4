// The sign-in screen: its layer, colours, points of light and route changes, on routed
// stand-ins for the service's sign-in pages.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch } from './lib/browser.mjs';
import { openServiceFor, finishAnimations, runClockUntil, html, ORIGIN } from './lib/service_fixture.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

const CLOCK = Date.UTC(2025, 2, 1, 9);
// One animation frame of the paused clock.
const FRAME = 16;

// Time stands still in every test here: the layer's canvas is drawn only when a test moves
// the clock, one frame per 16 ms.
const withService = (options, fn) => openServiceFor(browser, { clock: CLOCK, ...options }, fn);

// Counts, per animation frame of the layer's canvas, the points drawn and their colour.
const CANVAS_PROBE = () => {
  window.__frames = [];
  let arcs = 0;
  let fill = null;
  const P = CanvasRenderingContext2D.prototype;
  const clear = P.clearRect;
  P.clearRect = function () {
    if (this.canvas.parentNode && this.canvas.parentNode.id === 'kx-auth-bg') {
      window.__frames.push({ arcs, fill, width: this.canvas.width, height: this.canvas.height });
      arcs = 0;
    }
    return clear.apply(this, arguments);
  };
  const arc = P.arc;
  P.arc = function () { arcs++; return arc.apply(this, arguments); };
  const fillOwn = P.fill;
  P.fill = function () { fill = this.fillStyle; return fillOwn.apply(this, arguments); };
};

const card = ({ cardStyle = '', extra = '' } = {}) => `
  <main>
    <div class="max-w-sm">
      <div class="logo"><svg width="40" height="40"></svg></div>
      <h1>تسجيل الدخول</h1>
      <div class="card" style="${cardStyle}">
        <div class="grid"><button type="button">دخول</button><button type="button">حساب جديد</button></div>
        <form class="flex"><input class="input"><input class="input" type="password"><button class="btn-primary">دخول</button></form>
        ${extra}
      </div>
    </div>
  </main>`;

const signInPage = ({ bodyStyle = 'background:#0b1020;color:#fff', cardStyle = '', body } = {}) =>
  html({ body: body ?? card({ cardStyle }), style: `body{margin:0;${bodyStyle}}` });

const screenOn = (page) => page.evaluate(() => document.documentElement.hasAttribute('data-kx-auth'));

// The screen starts at the first idle moment after load.
async function untilStarted(page, step = 50) {
  await page.waitForFunction(() => document.readyState === 'complete');
  await runClockUntil(page, 'the sign-in screen starting', () => window.__kxAuthNav === true, step);
}

async function open(page, path) {
  await page.goto(`${ORIGIN}${path}`);
  await untilStarted(page);
}

test('sign-in paths turn the screen on, in any letter case; other paths do not', async () => {
  const cases = [
    ['/login', true], ['/LOGIN', true], ['/login/otp', true], ['/signup', true], ['/sign-up', true],
    ['/register', true], ['/registered', true], ['/forgot-password', true], ['/reset-password/abc', true],
    ['/auth/login', true], ['/Auth/SignUp', true],
    ['/', false], ['/auth/signout', false], ['/auth', false], ['/relogin', false], ['/projects/login', false],
  ];
  const pages = Object.fromEntries(cases.map(([path]) => [path, signInPage()]));
  await withService({ pages }, async ({ page }) => {
    for (const [path, on] of cases) {
      await open(page, path);
      assert.equal(await screenOn(page), on, path);
      assert.equal(await page.evaluate(() => !!document.getElementById('kx-auth-bg')), on, path);
    }
  });
});

test('the layer is the first child of the body and holds the parallax box and the canvas', async () => {
  await withService({ pages: { '/login': signInPage() } }, async ({ page }) => {
    await open(page, '/login');
    const shape = await page.evaluate(() => {
      const layer = document.body.firstElementChild;
      const describe = (el) => `${el.localName}${el.className ? '.' + el.className.split(' ').join('.') : ''}`;
      return {
        id: layer.id,
        attr: document.documentElement.getAttribute('data-kx-auth'),
        children: [...layer.children].map(describe),
        par: [...layer.querySelector('.kx-par').children].map(describe),
        handle: typeof (window.__kxAuth && window.__kxAuth.stop),
      };
    });
    assert.deepEqual(shape, {
      id: 'kx-auth-bg',
      attr: '',
      children: ['div.kx-par', 'canvas'],
      par: ['div.kx-grid', 'div.kx-blob.b1', 'div.kx-blob.b2', 'div.kx-blob.b3'],
      handle: 'function',
    });
  });
});

test('takes its colours from the page: light and dark pages, transparent backgrounds', async () => {
  const cases = [
    {
      name: 'light page, transparent card', body: 'background:#ffffff', card: '',
      vars: ['rgb(255, 255, 255)', '#ffffff', 'rgba(36,89,248,.07)', '.28'], point: 'rgba(36, 89, 248,',
    },
    {
      name: 'light page, own card colour', body: 'background:rgb(245, 247, 250)', card: 'background:rgb(230, 235, 245)',
      vars: ['rgb(245, 247, 250)', 'rgb(230, 235, 245)', 'rgba(36,89,248,.07)', '.28'], point: 'rgba(36, 89, 248,',
    },
    {
      name: 'dark page, own card colour', body: 'background:#0b1020', card: 'background:rgb(20, 30, 50)',
      vars: ['rgb(11, 16, 32)', 'rgb(20, 30, 50)', 'rgba(104,172,251,.07)', '.55'], point: 'rgba(150, 195, 255,',
    },
    {
      name: 'transparent page and card count as dark', body: 'background:transparent', card: '',
      vars: ['#060a17', '#0e1426', 'rgba(104,172,251,.07)', '.55'], point: 'rgba(150, 195, 255,',
    },
    {
      name: 'mid grey is below the light threshold', body: 'background:rgb(128, 140, 140)', card: '',
      vars: ['rgb(128, 140, 140)', '#0e1426', 'rgba(104,172,251,.07)', '.55'], point: 'rgba(150, 195, 255,',
    },
  ];
  const pages = {};
  await withService({ pages, before: [CANVAS_PROBE] }, async ({ page }) => {
    for (const c of cases) {
      pages['/login'] = signInPage({ bodyStyle: c.body, cardStyle: c.card });
      await open(page, '/login');
      await page.clock.runFor(3 * FRAME);
      const got = await page.evaluate(() => {
        const s = document.documentElement.style;
        return {
          vars: ['--kx-base', '--kx-card', '--kx-line', '--kx-blob-o'].map((v) => s.getPropertyValue(v)),
          point: window.__frames[2].fill,
        };
      });
      assert.deepEqual(got.vars, c.vars, c.name);
      assert.ok(got.point.startsWith(c.point), `${c.name}: ${got.point}`);
    }
  });
});

test('the number of points follows the window area, up to 60, and stays on resize', async () => {
  const cases = [
    { viewport: { width: 1360, height: 880 }, points: 46 },
    { viewport: { width: 1920, height: 1080 }, points: 60 },
    { viewport: { width: 900, height: 600 }, points: 21 },
  ];
  await withService({ pages: { '/login': signInPage() }, before: [CANVAS_PROBE] }, async ({ page }) => {
    for (const { viewport, points } of cases) {
      await page.setViewportSize(viewport);
      await open(page, '/login');
      await page.clock.runFor(3 * FRAME);
      const frame = await page.evaluate(() => window.__frames[2]);
      assert.deepEqual(frame, { ...frame, arcs: points, width: viewport.width, height: viewport.height }, JSON.stringify(viewport));
    }
  });
  await withService({ pages: { '/login': signInPage() }, before: [CANVAS_PROBE], deviceScaleFactor: 3 }, async ({ page }) => {
    await open(page, '/login');
    await page.clock.runFor(3 * FRAME);
    assert.deepEqual(await page.evaluate(() => [window.__frames[2].width, window.__frames[2].height]), [2720, 1760],
      'pixel ratio capped at 2');
    await page.setViewportSize({ width: 1000, height: 700 });
    await page.waitForFunction(() => document.querySelector('#kx-auth-bg canvas').width === 2000);
    await page.clock.runFor(2 * FRAME);
    const last = await page.evaluate(() => window.__frames.at(-1));
    assert.deepEqual([last.arcs, last.width, last.height], [46, 2000, 1400]);
  });
});

test('the parallax box follows the mouse and the card light follows the pointer', async () => {
  const pages = { '/login': signInPage({ cardStyle: 'margin:40px 0 0 300px' }) };
  await withService({ pages }, async ({ page }) => {
    await open(page, '/login');
    // The card rises into place as the page enters; measure it where it comes to rest.
    await finishAnimations(page);
    const box = await page.evaluate(() => {
      const r = document.querySelector('main .card').getBoundingClientRect();
      return { left: r.left, top: r.top };
    });
    await page.mouse.move(680, 440);
    for (const [x, y, par] of [[0, 0, 'translate(9px, 7px)'], [1020, 660, 'translate(-4.5px, -3.5px)']]) {
      await page.mouse.move(x, y);
      const got = await page.evaluate(() => ({
        par: document.querySelector('.kx-par').style.transform,
        mx: document.querySelector('main .card').style.getPropertyValue('--kx-mx'),
        my: document.querySelector('main .card').style.getPropertyValue('--kx-my'),
      }));
      assert.deepEqual(got, { par, mx: `${x - box.left}px`, my: `${y - box.top}px` }, `pointer at ${x}, ${y}`);
    }
  });
});

test('the form animates when the card content changes; the card itself when it has no form', async () => {
  const noForm = html({ body: '<main><div class="card"><p>رمز التحقق</p></div></main>', style: 'body{background:#000}' });
  const cases = [['/login', 'main .card form.flex'], ['/signup', 'main .card']];
  await withService({ pages: { '/login': signInPage(), '/signup': noForm } }, async ({ page }) => {
    for (const [path, target] of cases) {
      await open(page, path);
      // Only script animations count here; the style sheet's own entry animations are CSS ones.
      const scripted = () => { window.__scripted = (el) => el.getAnimations().filter((a) => !(a instanceof CSSAnimation)); };
      await page.evaluate(scripted);
      const before = await page.evaluate((sel) => window.__scripted(document.querySelector(sel)).length, target);
      await page.evaluate(() => document.querySelector('main .card').appendChild(document.createElement('p')));
      await page.waitForFunction((sel) => window.__scripted(document.querySelector(sel)).length > 0, target);
      const anim = await page.evaluate((sel) => {
        const a = window.__scripted(document.querySelector(sel))[0];
        const t = a.effect.getTiming();
        return { duration: t.duration, easing: t.easing, frames: a.effect.getKeyframes().map((k) => [k.opacity, k.transform, k.filter]) };
      }, target);
      assert.equal(before, 0);
      assert.deepEqual(anim, {
        duration: 420,
        easing: 'cubic-bezier(0.16, 0.84, 0.24, 1)',
        frames: [['0', 'translateY(10px)', 'blur(3px)'], ['1', 'none', 'none']],
      }, path);
    }
  });
});

test('reduced motion keeps the layer and colours but draws no points and moves nothing', async () => {
  await withService({ pages: { '/login': signInPage() }, before: [CANVAS_PROBE], reducedMotion: 'reduce' }, async ({ page }) => {
    await open(page, '/login');
    assert.equal(await screenOn(page), true);
    assert.equal(await page.evaluate(() => document.documentElement.style.getPropertyValue('--kx-base')), 'rgb(11, 16, 32)');
    await page.mouse.move(10, 10);
    assert.notEqual(await page.evaluate(() => document.querySelector('main .card').style.getPropertyValue('--kx-mx')), '',
      'the card light follows the pointer');
    await page.evaluate(() => document.querySelector('main .card form').appendChild(document.createElement('p')));
    await page.clock.runFor(20 * FRAME);
    const got = await page.evaluate(() => ({
      frames: window.__frames.length,
      par: document.querySelector('.kx-par').style.transform,
      anims: document.querySelector('main .card form').getAnimations().filter((a) => !(a instanceof CSSAnimation)).length,
    }));
    assert.deepEqual(got, { frames: 0, par: '', anims: 0 });
  });
});

// Pretends the window went to the background or came back.
const setHidden = (page, hidden) => page.evaluate((h) => {
  Object.defineProperty(document, 'hidden', { configurable: true, get: () => h });
  document.dispatchEvent(new Event('visibilitychange'));
}, hidden);

test('the animation pauses while the page is hidden and resumes when it is shown', async () => {
  await withService({ pages: { '/login': signInPage() }, before: [CANVAS_PROBE] }, async ({ page }) => {
    await open(page, '/login');
    await page.clock.runFor(500);
    const count = () => page.evaluate(() => window.__frames.length);
    assert.ok(await count() > 10);
    await setHidden(page, true);
    const paused = await count();
    await page.clock.runFor(1000);
    assert.equal(await count(), paused);
    await setHidden(page, false);
    await page.clock.runFor(1000);
    assert.ok(await count() > paused + 30);
  });
});

test('a client-side move away removes the screen 30 ms later; between sign-in pages it stays', async () => {
  await withService({ pages: { '/login': signInPage() }, before: [CANVAS_PROBE] }, async ({ page }) => {
    await open(page, '/login');
    await page.evaluate(() => { document.getElementById('kx-auth-bg').__first = true; });
    await page.evaluate(() => history.pushState(null, '', '/signup'));
    await page.clock.runFor(100);
    assert.equal(await page.evaluate(() => document.getElementById('kx-auth-bg').__first), true, 'same layer');

    await page.evaluate(() => history.replaceState(null, '', '/projects'));
    await page.clock.runFor(29);
    assert.equal(await screenOn(page), true);
    await page.clock.runFor(1);
    const off = await page.evaluate(() => ({
      attr: document.documentElement.hasAttribute('data-kx-auth'),
      layer: !!document.getElementById('kx-auth-bg'),
      handle: window.__kxAuth,
      base: document.documentElement.style.getPropertyValue('--kx-base'),
      frames: window.__frames.length,
    }));
    assert.deepEqual({ ...off, frames: 0 }, { attr: false, layer: false, handle: null, base: 'rgb(11, 16, 32)', frames: 0 });
    await page.clock.runFor(500);
    assert.equal(await page.evaluate(() => window.__frames.length), off.frames, 'drawing stopped');

    // Back to a sign-in page: a fresh screen.
    await page.evaluate(() => history.back());
    await page.waitForFunction(() => location.pathname === '/login');
    await page.clock.runFor(30);
    assert.equal(await screenOn(page), true);
    assert.equal(await page.evaluate(() => document.getElementById('kx-auth-bg').__first), undefined);
  });
});

test('waits up to 41 retries, 100 ms apart, for a sign-in card that renders late', async () => {
  const late = html({ body: '<main id="m"></main>', style: 'body{background:#000}' });
  const addCard = (page) => page.evaluate(() => {
    document.getElementById('m').innerHTML = '<div class="card"><form class="flex"><input></form></div>';
  });
  await withService({ pages: { '/login': late } }, async ({ page }) => {
    for (const [after, on] of [[1000, true], [4050, true], [4200, false]]) {
      await page.goto(`${ORIGIN}/login`);
      await untilStarted(page, 10);
      await page.clock.runFor(after);
      await addCard(page);
      await page.clock.runFor(2000);
      assert.equal(await screenOn(page), on, `card after ${after} ms`);
    }
  });
});

test('a late card on a page that is no sign-in page any more does not bring the screen up', async () => {
  const late = html({ body: '<main id="m"></main>', style: 'body{background:#000}' });
  await withService({ pages: { '/login': late } }, async ({ page }) => {
    await open(page, '/login');
    await page.evaluate(() => history.pushState(null, '', '/dashboard'));
    await page.clock.runFor(200);
    await page.evaluate(() => { document.getElementById('m').innerHTML = '<div class="card">مشاريعي</div>'; });
    await page.clock.runFor(5000);
    assert.equal(await screenOn(page), false);
  });
});

// Records, for a few frames of the layer's canvas, every point (arc and its fill) and every
// link line (its two ends, colour and width), so the drawing can be checked from outside.
// The points are placed by a seeded generator (Park and Miller's) instead of Math.random, so
// that every run draws the same frames and the checks below decide the same way.
const DRAW_PROBE = () => {
  let seed = 20250301;
  Math.random = () => {
    seed = (seed * 16807) % 2147483647;
    return (seed - 1) / 2147483646;
  };
  window.__drawn = [];
  const P = CanvasRenderingContext2D.prototype;
  const ours = (ctx) => ctx.canvas.parentNode && ctx.canvas.parentNode.id === 'kx-auth-bg';
  let frame = null;
  let at = null;
  let path = [];
  const wrap = (name, fn) => { const own = P[name]; P[name] = function () { if (ours(this) && frame) fn.call(this, ...arguments); return own.apply(this, arguments); }; };
  const clear = P.clearRect;
  P.clearRect = function () {
    if (ours(this) && window.__drawn.length < 6) {
      frame = { points: [], lines: [] };
      window.__drawn.push(frame);
    } else if (ours(this)) frame = null;
    return clear.apply(this, arguments);
  };
  wrap('arc', (x, y, r, a0, a1) => { at = { x, y, r, a0, a1 }; });
  wrap('fill', function () { frame.points.push({ ...at, fill: this.fillStyle }); });
  wrap('moveTo', (x, y) => { path = [x, y]; });
  wrap('lineTo', (x, y) => { path.push(x, y); });
  wrap('stroke', function () { frame.lines.push({ ends: path, stroke: this.strokeStyle, width: this.lineWidth }); });
};

test('points drift upward, wrap at the edges and are linked when close', async () => {
  const W = 1360;
  const H = 880;
  const alpha = (colour) => Number(/rgba\([^)]*,\s*([\d.]+)\)$/.exec(colour)[1]);
  await withService({ pages: { '/login': signInPage() }, before: [DRAW_PROBE] }, async ({ page }) => {
    await open(page, '/login');
    // Six frames, or the checks of movement between frames below would have nothing to compare.
    await runClockUntil(page, 'six frames of the layer', () => window.__drawn.length === 6, FRAME);
    const frames = await page.evaluate(() => window.__drawn);
    for (const f of frames) {
      assert.equal(f.points.length, 46);
      for (const p of f.points) {
        assert.ok(p.r >= 0.4 && p.r < 2 && p.a0 === 0 && p.a1 === 6.283, JSON.stringify(p));
        assert.ok(p.fill.startsWith('rgba(150, 195, 255, '), p.fill);
        const a = alpha(p.fill);
        assert.ok(a >= 0.035 && a <= 0.805, `point opacity ${a}`);
      }
      // Exactly the pairs closer than sqrt(9000) are linked, fainter the farther apart.
      const close = [];
      for (let i = 0; i < f.points.length; i++) {
        for (let j = i + 1; j < f.points.length; j++) {
          const d = (f.points[i].x - f.points[j].x) ** 2 + (f.points[i].y - f.points[j].y) ** 2;
          if (d < 9000) close.push(d);
        }
      }
      assert.equal(f.lines.length, close.length);
      for (const line of f.lines) {
        const [x1, y1, x2, y2] = line.ends;
        const d = (x1 - x2) ** 2 + (y1 - y2) ** 2;
        assert.ok(d < 9000, `linked at ${d}`);
        assert.ok(Math.abs(line.width - 0.6) < 1e-6, `width ${line.width}`);
        assert.ok(line.stroke.startsWith('rgba(150, 195, 255, '), line.stroke);
        assert.ok(Math.abs(alpha(line.stroke) - (1 - d / 9000) * 0.12) < 0.005, `${line.stroke} at ${d}`);
      }
    }
    // Between frames every point moves up by 0.05 to 0.3 px and sideways by at most 0.075 px,
    // unless it has wrapped around an edge.
    for (let k = 1; k < frames.length; k++) {
      frames[k].points.forEach((p, i) => {
        const q = frames[k - 1].points[i];
        assert.equal(p.r, q.r);
        if (p.y === H + 10) assert.ok(q.y - 0.3 < -10, `wrapped from ${q.y}`);
        else assert.ok(q.y - p.y >= 0.05 && q.y - p.y <= 0.3, `moved up ${q.y - p.y}`);
        const dx = p.x - q.x;
        if (p.x === W + 10 || p.x === -10) assert.ok(q.x < -9.9 || q.x > W + 9.9, `wrapped from x ${q.x}`);
        else if (p.y !== H + 10) assert.ok(Math.abs(dx) <= 0.075, `sideways ${dx}`);
      });
    }
  });
});
