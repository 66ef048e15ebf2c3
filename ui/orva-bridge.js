// The launcher page's way to the application: published in the local web view before the page's
// own scripts run. Calls travel as JSON text both ways; a rejection reaches the page as the plain
// sentence, whatever form the engine gives it.
(() => {
  'use strict';
  const handler = window.webkit.messageHandlers.orvaBridge;
  const invoke = (command, args) =>
    handler.postMessage(JSON.stringify({command: String(command), args: args === undefined ? null : args}))
      .then((text) => JSON.parse(text),
            (error) => { throw (error && typeof error.message === 'string') ? error.message : String(error); });
  Object.defineProperty(window, 'orvaBridge', {value: Object.freeze({invoke}), enumerable: true});
})();
