// The sign-in, sign-up and password pages get a moving background in the page's own colours.
function kxAuth() {
  var AUTH = /^\/(login|signup|sign-up|register|forgot|reset|auth\/(login|signup))/i;
  var reduce = false;
  try {
    reduce = !!(window.matchMedia && window.matchMedia('(prefers-reduced-motion: reduce)').matches);
  } catch (e) {}
  var retryTimer = 0;

  function luminance(colour) {
    var n = String(colour || '').match(/\d+(\.\d+)?/g);
    if (!n) return 0;
    return (0.2126 * n[0] + 0.7152 * n[1] + 0.0722 * n[2]) / 255;
  }

  function unset(colour) {
    return !colour || colour === 'rgba(0, 0, 0, 0)';
  }

  function el(tag, className) {
    var node = document.createElement(tag);
    if (className) node.className = className;
    return node;
  }

  function setup() {
    var root = document.documentElement;
    if (root.hasAttribute('data-kx-auth')) return;
    var body = document.body;
    var card = document.querySelector('main .card');
    if (!card || !body) return false;

    var bodyColour = getComputedStyle(body).backgroundColor;
    var cardColour = getComputedStyle(card).backgroundColor;
    var light = luminance(bodyColour) > 0.55;
    var rs = root.style;
    rs.setProperty('--kx-base', unset(bodyColour) ? '#060a17' : bodyColour);
    rs.setProperty('--kx-card', unset(cardColour) ? (light ? '#ffffff' : '#0e1426') : cardColour);
    rs.setProperty('--kx-line', light ? 'rgba(36,89,248,.07)' : 'rgba(104,172,251,.07)');
    rs.setProperty('--kx-blob-o', light ? '.28' : '.55');

    var layer = el('div');
    layer.id = 'kx-auth-bg';
    var par = el('div', 'kx-par');
    par.appendChild(el('div', 'kx-grid'));
    par.appendChild(el('div', 'kx-blob b1'));
    par.appendChild(el('div', 'kx-blob b2'));
    par.appendChild(el('div', 'kx-blob b3'));
    var canvas = el('canvas');
    layer.appendChild(par);
    layer.appendChild(canvas);
    body.insertBefore(layer, body.firstChild);
    root.setAttribute('data-kx-auth', '');

    var ctx = canvas.getContext('2d');
    var ratio = 1;
    var W = 0;
    var H = 0;
    function resize() {
      ratio = Math.min(window.devicePixelRatio || 1, 2);
      W = canvas.clientWidth;
      H = canvas.clientHeight;
      canvas.width = W * ratio;
      canvas.height = H * ratio;
      if (ctx) ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    }
    resize();

    var rgb = light ? '36,89,248' : '150,195,255';
    var points = [];
    var count = Math.round(Math.min(60, (W * H) / 26000));
    for (var i = 0; i < count; i++) {
      points.push({
        x: Math.random() * W,
        y: Math.random() * H,
        r: Math.random() * 1.6 + 0.4,
        vx: (Math.random() - 0.5) * 0.15,
        vy: -(Math.random() * 0.25 + 0.05),
        a: Math.random() * 0.6 + 0.2,
        t: Math.random() * 6.28
      });
    }

    var stopped = false;
    var pending = 0;
    function frame() {
      if (stopped) return;
      if (ctx) {
        ctx.clearRect(0, 0, W, H);
        for (var i = 0; i < points.length; i++) {
          var p = points[i];
          p.x += p.vx;
          p.y += p.vy;
          p.t += 0.02;
          if (p.y < -10) {
            p.y = H + 10;
            p.x = Math.random() * W;
          }
          if (p.x < -10) p.x = W + 10;
          else if (p.x > W + 10) p.x = -10;
          ctx.beginPath();
          ctx.arc(p.x, p.y, p.r, 0, 6.283);
          ctx.fillStyle = 'rgba(' + rgb + ',' + p.a * (0.6 + 0.4 * Math.sin(p.t)) + ')';
          ctx.fill();
        }
        ctx.lineWidth = 0.6;
        for (var j = 0; j < points.length; j++) {
          for (var k = j + 1; k < points.length; k++) {
            var dx = points[j].x - points[k].x;
            var dy = points[j].y - points[k].y;
            var d = dx * dx + dy * dy;
            if (d < 9000) {
              ctx.strokeStyle = 'rgba(' + rgb + ',' + (1 - d / 9000) * 0.12 + ')';
              ctx.beginPath();
              ctx.moveTo(points[j].x, points[j].y);
              ctx.lineTo(points[k].x, points[k].y);
              ctx.stroke();
            }
          }
        }
      }
      pending = requestAnimationFrame(frame);
    }
    if (!reduce) pending = requestAnimationFrame(frame);

    function onMove(event) {
      var x = event.clientX / (W || 1) - 0.5;
      var y = event.clientY / (H || 1) - 0.5;
      if (!reduce) par.style.transform = 'translate(' + x * -18 + 'px,' + y * -14 + 'px)';
      var current = document.querySelector('main .card');
      if (current) {
        var box = current.getBoundingClientRect();
        current.style.setProperty('--kx-mx', event.clientX - box.left + 'px');
        current.style.setProperty('--kx-my', event.clientY - box.top + 'px');
      }
    }

    function onVis() {
      if (document.hidden) {
        stopped = true;
        cancelAnimationFrame(pending);
      } else if (stopped && !reduce) {
        stopped = false;
        pending = requestAnimationFrame(frame);
      }
    }

    var moveOptions = { passive: true };
    window.addEventListener('mousemove', onMove, moveOptions);
    window.addEventListener('resize', resize);
    document.addEventListener('visibilitychange', onVis);

    var watcher = new MutationObserver(function (changes) {
      if (reduce) return;
      var current = document.querySelector('main .card');
      if (!current) return;
      var moved = changes.some(function (c) {
        return c.addedNodes.length > 0 || c.removedNodes.length > 0;
      });
      if (!moved) return;
      var target = current.querySelector('form.flex') || current;
      if (typeof target.animate !== 'function') return;
      target.animate([
        { opacity: 0, transform: 'translateY(10px)', filter: 'blur(3px)' },
        { opacity: 1, transform: 'none', filter: 'none' }
      ], { duration: 420, easing: 'cubic-bezier(.16,.84,.24,1)' });
    });
    watcher.observe(card, { childList: true, subtree: true });

    window.__kxAuth = {
      stop: function () {
        stopped = true;
        cancelAnimationFrame(pending);
        watcher.disconnect();
        window.removeEventListener('mousemove', onMove, moveOptions);
        window.removeEventListener('resize', resize);
        document.removeEventListener('visibilitychange', onVis);
      }
    };
    return true;
  }

  function teardown() {
    var root = document.documentElement;
    if (!root.hasAttribute('data-kx-auth')) return;
    root.removeAttribute('data-kx-auth');
    var layer = document.getElementById('kx-auth-bg');
    if (layer && layer.parentNode) layer.parentNode.removeChild(layer);
    if (window.__kxAuth) {
      window.__kxAuth.stop();
      window.__kxAuth = null;
    }
  }

  function attempt(left) {
    retryTimer = 0;
    // A late card on a page that is no sign-in page any more must not bring the screen up there.
    if (!AUTH.test(location.pathname)) return;
    if (setup() !== false || left <= 0) return;
    retryTimer = setTimeout(function () {
      try {
        attempt(left - 1);
      } catch (e) {}
    }, 100);
  }

  function apply() {
    try {
      clearTimeout(retryTimer);
      retryTimer = 0;
      if (AUTH.test(location.pathname)) attempt(41);
      else teardown();
    } catch (e) {}
  }

  apply();

  if (!window.__kxAuthNav) {
    window.__kxAuthNav = true;
    ['pushState', 'replaceState'].forEach(function (name) {
      var saved = history[name];
      history[name] = function () {
        var result = saved.apply(this, arguments);
        setTimeout(apply, 30);
        return result;
      };
    });
    window.addEventListener('popstate', function () {
      setTimeout(apply, 30);
    });
  }
}
