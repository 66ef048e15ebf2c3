// Evaluated by the shell in the top frame of a platform page, in a script world of its own: how
// many child frames the page holds and whether one of them has the focus, as JSON text.
(() => {
  const active = document.activeElement;
  return JSON.stringify({
    frames: window.frames.length,
    focused: !!active && /^(IFRAME|FRAME|OBJECT|EMBED)$/.test(active.tagName),
  });
})();
