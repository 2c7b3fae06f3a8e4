var LAST_KEY = 'kx-last';
// Pages that are the same for every user (or only reachable signed out): never worth returning to.
var PUBLIC = /^\/(|welcome|login|signup|forgot-password|reset-password|privacy|terms|join\/.*|d\/.*)$/i;

// Return to the last page once per run, and only when the run starts on the root page.
try {
  if (!sessionStorage.getItem('kx-started')) {
    sessionStorage.setItem('kx-started', '1');
    var last = localStorage.getItem(LAST_KEY);
    if (location.pathname === '/' && last && last !== '/') {
      // Whatever sits in storage must lead back into this origin, never elsewhere.
      var back = new URL(last, location.href);
      if (back.origin === location.origin) {
        location.replace(last);
        return;
      }
    }
  }
} catch (e) {}

function remember() {
  try {
    if (!PUBLIC.test(location.pathname)) localStorage.setItem(LAST_KEY, location.pathname + location.search);
  } catch (e) {}
}

function guardLanding() {
  if (!/^\/(welcome)?$/.test(location.pathname)) return;
  if (document.querySelector('a[href*="#pricing"], a[href*="#features"], #pricing')) location.replace('/login');
}

function onRoute() {
  remember();
  setTimeout(guardLanding, 120);
}

['pushState', 'replaceState'].forEach(function (name) {
  var saved = history[name];
  history[name] = function () {
    var result = saved.apply(this, arguments);
    onRoute();
    return result;
  };
});
window.addEventListener('popstate', onRoute);

// New windows would escape the main window's navigation rules; load them here instead.
function openHere(address) {
  var url;
  try {
    url = new URL(address, location.href);
  } catch (e) {
    return false;
  }
  if (url.protocol === 'blob:' || url.protocol === 'data:') return false;
  location.href = url.href;
  return true;
}

var nativeOpen = window.open;
window.open = function (address) {
  if (address && openHere(String(address))) return null;
  return nativeOpen.apply(window, arguments);
};

function newWindowLink(node) {
  for (; node; node = node.parentNode) {
    if (node.nodeType !== 1) continue;
    var name = node.localName;
    if ((name === 'a' || name === 'area') && typeof node.href === 'string') {
      var target = node.getAttribute('target');
      if (target === '_blank' || target === '_new') return node;
    }
  }
  return null;
}

document.addEventListener('click', function (event) {
  if (event.defaultPrevented || event.button !== 0) return;
  var link = newWindowLink(event.target);
  if (!link || link.hasAttribute('download') || !link.href) return;
  if (openHere(link.href)) event.preventDefault();
}, true);

function addStyle() {
  if (document.getElementById('kx-desktop-css')) return;
  var style = document.createElement('style');
  style.id = 'kx-desktop-css';
  style.textContent = KX_CSS;
  (document.head || document.documentElement).appendChild(style);
}

if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', addStyle);
else addStyle();

document.addEventListener('DOMContentLoaded', function () {
  remember();
  guardLanding();
});

window.addEventListener('load', function () {
  try {
    kxSpeed();
  } catch (e) {}
  var later = window.requestIdleCallback || window.setTimeout;
  later.call(window, function () {
    try {
      kxAuth();
    } catch (e) {}
  }, { timeout: 400 });
});
