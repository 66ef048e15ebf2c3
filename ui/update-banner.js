// Evaluated by the shell in the page of the window the user is looking at, called with the
// banner payload d = {title, text, accept (a button label or null), route}. A new banner replaces
// the previous one; every text goes in as text content, never as markup; styles are set through
// the style object, which a page's content security policy does not block.
(function (d) {
  'use strict';
  var BUTTON = 'border:0;border-radius:999px;padding:8px 16px;font:inherit;font-weight:700;cursor:pointer;';
  var previous = document.getElementById('orva-update-banner');
  if (previous) previous.remove();

  var banner = document.createElement('div');
  banner.id = 'orva-update-banner';
  banner.setAttribute('role', 'alertdialog');
  banner.setAttribute('aria-live', 'assertive');
  banner.style.cssText =
    'position:fixed;right:18px;bottom:18px;z-index:2147483000;max-width:400px;padding:16px 18px;' +
    'border-radius:14px;background:#0b2854;color:#fff;' +
    'font:14px/1.45 system-ui,-apple-system,Segoe UI,sans-serif;' +
    'box-shadow:0 14px 40px rgba(0,0,0,.35);border-left:5px solid #d96a32';

  var title = document.createElement('strong');
  title.textContent = d.title;
  title.style.cssText = 'display:block;font-size:15px;margin-bottom:4px';
  banner.appendChild(title);

  var text = document.createElement('div');
  text.textContent = d.text;
  text.style.cssText = 'white-space:pre-wrap;opacity:.92;max-height:180px;overflow:auto';
  banner.appendChild(text);

  var row = document.createElement('div');
  row.style.cssText = 'display:flex;gap:8px;justify-content:flex-end;margin-top:12px';
  banner.appendChild(row);

  function button(label, primary) {
    var b = document.createElement('button');
    b.type = 'button';
    b.textContent = label;
    b.style.cssText = BUTTON + (primary ? 'background:#d96a32;color:#fff' : 'background:rgba(255,255,255,.14);color:#fff');
    row.appendChild(b);
    return b;
  }

  button(d.accept ? 'Plus tard' : 'Fermer', false).addEventListener('click', function () {
    banner.remove();
  });
  if (d.accept) {
    var accept = button(d.accept, true);
    accept.addEventListener('click', function () {
      accept.disabled = true;
      accept.textContent = 'Préparation…';
      window.location.href = d.route;
    });
  } else {
    setTimeout(function () {
      if (banner.isConnected) banner.remove();
    }, 20000);
  }

  (document.body || document.documentElement).appendChild(banner);
})
