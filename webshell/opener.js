// URL opener: a click on a link that would open a new window (target "_blank", or Ctrl or
// Shift held) is sent to the native opener instead of opening a window.
(function () {
  'use strict';
  var COMMAND = 'plugin:opener|open_url';
  var OPENABLE = { 'http:': true, 'https:': true, 'mailto:': true, 'tel:': true };

  // The page-command bridge may be missing; without it the click simply does nothing.
  function send(url) {
    var invoke = window.__webshell_invoke;
    if (typeof invoke !== 'function') return;
    try {
      var pending = invoke(COMMAND, { url: url });
      if (pending && typeof pending.then === 'function') pending.then(null, function () {});
    } catch (e) {
      // a refused command is no concern of the page
    }
  }

  function nearestLink(event) {
    var path = typeof event.composedPath === 'function' ? event.composedPath() : [];
    for (var i = 0; i < path.length; i++) {
      var node = path[i];
      if (node instanceof HTMLAnchorElement || node instanceof HTMLAreaElement) return node;
    }
    return null;
  }

  function targetOf(link) {
    if (link.hasAttribute('target')) return link.getAttribute('target');
    var base = link.ownerDocument.querySelector('base[target]');
    return base ? base.getAttribute('target') : '';
  }

  window.addEventListener('click', function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    var link = nearestLink(event);
    if (!link || !link.hasAttribute('href') || !link.href) return;
    var newWindow = String(targetOf(link)).toLowerCase() === '_blank' || event.ctrlKey || event.shiftKey;
    if (!newWindow || !OPENABLE[link.protocol]) return;
    event.preventDefault();
    send(link.href);
  }, false);
})();
