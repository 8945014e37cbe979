#pragma once
// The page side of the bridge, injected at document start before any other script.
// Every call is one JSON message to the host's "qovi" handler; the reply is a JSON envelope,
// {"value": ...} or {"error": "text"}, so a refusal reaches the page as a plain string.
// Listeners stay in the page; the host only decides who may listen and who receives.
#include <string_view>

namespace qovi::platform::gtk {

inline constexpr std::string_view kBridgeHandlerName = "qovi";

inline constexpr std::string_view kBridgeScript = R"js((() => {
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.qovi;
  if (!channel || window.__QOVI_BRIDGE) return;
  const post = async (message) => {
    const envelope = JSON.parse(await channel.postMessage(JSON.stringify(message)));
    if (Object.prototype.hasOwnProperty.call(envelope, 'error')) throw envelope.error;
    return envelope.value;
  };
  const payloadOf = (payload) => (payload === undefined ? null : payload);
  const listeners = new Map();
  let nextListener = 1;
  // Events that came before any listener of their name, replayed to the first one: a page
  // still wiring its handlers must not miss the first report of its tab.
  const unheard = [];
  const MAX_UNHEARD = 64;
  const deliver = (entry, message) => {
    try {
      entry.handler({event: message.event, payload: message.payload, target: message.target});
    } catch (e) {
      console.error(e);
    }
  };
  const bridge = {
    invoke: (name, args) => post({kind: 'invoke', name: String(name),
                                  args: args === undefined ? {} : args}),
    listen: async (event, handler) => {
      const name = String(event);
      await post({kind: 'listen', event: name});
      const id = nextListener++;
      const entry = {event: name, handler};
      listeners.set(id, entry);
      for (let i = 0; i < unheard.length;) {
        if (unheard[i].event === name) {
          deliver(entry, unheard.splice(i, 1)[0]);
        } else {
          i += 1;
        }
      }
      return () => {
        if (listeners.delete(id)) post({kind: 'unlisten', event: name}).catch(() => {});
      };
    },
    emit: async (event, payload) => {
      await post({kind: 'emit', event: String(event), payload: payloadOf(payload)});
    },
    emitTo: async (target, event, payload) => {
      await post({kind: 'emitTo', target: String(target), event: String(event),
                  payload: payloadOf(payload)});
    },
  };
  const dispatch = (message) => {
    const heard = Array.from(listeners.values()).filter((entry) => entry.event === message.event);
    if (heard.length === 0) {
      if (unheard.length < MAX_UNHEARD) unheard.push(message);
      return;
    }
    for (const entry of heard) deliver(entry, message);
  };
  Object.defineProperty(window, '__QOVI_BRIDGE', {value: Object.freeze(bridge)});
  Object.defineProperty(window, '__QOVI_BRIDGE_DISPATCH', {value: dispatch});
})();
)js";

}  // namespace qovi::platform::gtk
