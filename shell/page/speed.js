// Faster page changes: ask the page's router for likely next pages ahead of time and show a
// thin bar from the click on a link until the address changes.
function kxSpeed() {
  if (window.__kxSpeed) return;
  window.__kxSpeed = true;

  var TTL = 25000;
  // Pages that may act on the server, or are no pages at all: never fetch them unasked.
  var BLOCK = /(log-?out|sign-?out|logout|signout|delete|remove|cancel|unsubscribe|callback|confirm|verify|\/api\/|\/auth\/|download|export|print)/i;
  var FILE_LIKE = /\.[a-z0-9]{2,5}$/i;
  var seen = new Map();
  var bar = document.createElement('div');
  bar.id = 'kx-progress';
  var active = false;
  var safetyTimer = 0;
  var hoverTimer = 0;
  var idleTimer = 0;

  function router() {
    var next = window.next;
    return (next && next.router) || null;
  }

  function internalHref(link) {
    if (!link || typeof link.getAttribute !== 'function') return null;
    var raw = link.getAttribute('href');
    if (!raw || raw.charAt(0) === '#' || raw.indexOf('mailto:') === 0 || raw.indexOf('tel:') === 0) return null;
    var url;
    try {
      url = new URL(raw, location.href);
    } catch (e) {
      return null;
    }
    if (url.origin !== location.origin) return null;
    var target = link.getAttribute('target');
    if (target && target !== '_self') return null;
    if (link.hasAttribute('download')) return null;
    if (FILE_LIKE.test(url.pathname)) return null;
    if (BLOCK.test(url.pathname)) return null;
    if (url.pathname === location.pathname && url.search === location.search) return null;
    return url.pathname + url.search;
  }

  function quiet(result) {
    // A router that answers with a rejected promise must not surface as an unhandled rejection.
    if (result && typeof result.then === 'function') result.then(null, function () {});
  }

  function prefetch(address) {
    var r = router();
    if (!r || !address) return;
    var now = Date.now();
    var last = seen.get(address);
    if (last !== undefined && now - last < TTL) return;
    seen.set(address, now);
    try {
      quiet(r.prefetch(address, { kind: 'full' }));
    } catch (e) {
      try {
        quiet(r.prefetch(address));
      } catch (e2) {}
    }
  }

  function mountBar() {
    if (!bar.isConnected && document.body) document.body.appendChild(bar);
  }

  function start() {
    mountBar();
    clearTimeout(safetyTimer);
    active = true;
    var s = bar.style;
    s.transition = 'none';
    s.opacity = '1';
    s.transform = 'scaleX(0.08)';
    void bar.offsetWidth; // apply the starting point now, so the growth below is animated
    s.transition = 'transform 1.2s cubic-bezier(.1,.7,.2,1), opacity .2s';
    s.transform = 'scaleX(0.75)';
    safetyTimer = setTimeout(done, 12000);
  }

  function done() {
    if (!active) return;
    active = false;
    clearTimeout(safetyTimer);
    var s = bar.style;
    s.transition = 'transform .2s ease-out, opacity .35s ease .15s';
    s.transform = 'scaleX(1)';
    s.opacity = '0';
  }

  function idlePass() {
    try {
      var links = document.querySelectorAll(
        'nav a[href], aside a[href], header a[href], [role="navigation"] a[href], [data-sidebar] a[href]');
      var list = [];
      for (var i = 0; i < links.length && list.length < 14; i++) {
        var address = internalHref(links[i]);
        if (address && list.indexOf(address) < 0) list.push(address);
      }
      list.forEach(function (address, index) {
        setTimeout(function () {
          prefetch(address);
        }, index * 180);
      });
    } catch (e) {}
  }

  function scheduleIdle() {
    clearTimeout(idleTimer);
    idleTimer = setTimeout(function () {
      if (window.requestIdleCallback) window.requestIdleCallback(idlePass, { timeout: 2500 });
      else setTimeout(idlePass, 200);
    }, 900);
  }

  function routeEnded() {
    done();
    scheduleIdle();
  }

  ['pushState', 'replaceState'].forEach(function (name) {
    var saved = history[name];
    history[name] = function () {
      var before = location.href;
      var result = saved.apply(this, arguments);
      try {
        if (location.href !== before) requestAnimationFrame(routeEnded);
      } catch (e) {}
      return result;
    };
  });
  window.addEventListener('popstate', routeEnded);

  function nearestLink(node) {
    while (node && node.nodeType !== 1) node = node.parentNode;
    return node && node.closest ? node.closest('a') : null;
  }

  function plainPrimary(event) {
    return event.button === 0 && !event.metaKey && !event.ctrlKey && !event.shiftKey && !event.altKey;
  }

  document.addEventListener('pointerover', function (event) {
    var address = internalHref(nearestLink(event.target));
    if (address === null) return;
    clearTimeout(hoverTimer);
    hoverTimer = setTimeout(function () {
      prefetch(address);
    }, 50);
  }, { capture: true, passive: true });

  document.addEventListener('pointerdown', function (event) {
    if (!plainPrimary(event)) return;
    var address = internalHref(nearestLink(event.target));
    if (address !== null) prefetch(address);
  }, { capture: true, passive: true });

  document.addEventListener('click', function (event) {
    if (!plainPrimary(event)) return;
    if (internalHref(nearestLink(event.target)) !== null) start();
  }, true);

  if (document.readyState === 'complete') scheduleIdle();
  else window.addEventListener('load', scheduleIdle, { once: true });
}
