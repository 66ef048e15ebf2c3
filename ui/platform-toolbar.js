(function () {
  "use strict";

  var FALLBACK_ROUTE = "/__orva_desktop_server_settings__";
  var LINK_ID = "orva-desktop-server";
  var PANEL_SELECTOR = ".orva-app__menu-panel";
  var LINK_TEXT = "Connexion serveur\u2026";
  // Set one property at a time through the element's style object: a page whose content
  // security policy forbids inline styles blocks a style attribute, never the CSSOM.
  var BUTTON_STYLE = [
    ["position", "fixed"],
    ["right", "12px"],
    ["bottom", "12px"],
    ["z-index", "2000"],
    ["border", "1px solid #cbd0dd"],
    ["border-radius", "20px"],
    ["padding", "6px 12px"],
    ["color", "#0b2545"],
    ["background", "#fff"],
    ["font", "600 12px system-ui"],
    ["text-decoration", "none"]
  ];

  // Read once, before any script of the page runs.
  var shell = window.ORVADesktopShell;
  var route =
    shell && typeof shell.settingsRoute === "string" && shell.settingsRoute !== ""
      ? shell.settingsRoute
      : FALLBACK_ROUTE;

  function mount() {
    if (document.getElementById(LINK_ID)) {
      return;
    }
    var panel = document.querySelector(PANEL_SELECTOR);
    var link = document.createElement("a");
    link.id = LINK_ID;
    link.href = route;
    link.textContent = LINK_TEXT;
    if (panel) {
      // Just above the panel's last entry (usually the sign-out item).
      panel.insertBefore(link, panel.lastElementChild);
      return;
    }
    if (!document.body) {
      return;
    }
    for (var i = 0; i < BUTTON_STYLE.length; i++) {
      link.style.setProperty(BUTTON_STYLE[i][0], BUTTON_STYLE[i][1]);
    }
    document.body.appendChild(link);
  }

  if (document.readyState === "complete") {
    mount();
  } else {
    window.addEventListener("load", function onLoad() {
      window.removeEventListener("load", onLoad);
      mount();
    });
  }
})();
