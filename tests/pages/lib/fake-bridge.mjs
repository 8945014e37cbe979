// A fake of the host's page bridge: it records every invoke, answers from a script of
// replies (a command without one fails as the host does for an unknown command) and lets
// a test emit events to one label or to all pages.
//
// A reply is { value }, { error } (the rejection text), { hang: true } (never settles) or
// { held: true, value } (settles with the value when the test releases the command's held
// calls); a list of replies is used one per call, its last one staying.

function installInPage(config) {
  for (const [name, value] of Object.entries(config.globals)) window[name] = value;
  const replies = config.replies;
  const listeners = new Map();
  const held = [];
  const clone = (v) => (v === undefined ? undefined : JSON.parse(JSON.stringify(v)));

  function deliver(event, payload, target) {
    for (const handler of [...(listeners.get(event) || [])]) {
      handler({ event, payload: clone(payload), target });
    }
  }

  const fake = {
    label: config.label,
    calls: [],
    emitted: [],
    setReply(name, reply) { replies[name] = reply; },
    release(name) {
      const ready = held.filter((c) => c.name === name);
      for (const c of ready) held.splice(held.indexOf(c), 1);
      for (const c of ready) c.settle();
    },
    emit(event, payload, target = null) { deliver(event, payload, target); },
    listening(event) { return (listeners.get(event) || []).length; },
  };
  window.__fake = fake;

  window.__QOVI_BRIDGE = {
    invoke(name, args) {
      fake.calls.push({ name, args: clone(args === undefined ? null : args) });
      let reply = replies[name];
      if (Array.isArray(reply)) reply = reply.length > 1 ? reply.shift() : reply[0];
      if (reply === undefined) return Promise.reject(`Command ${name} not found`);
      if (reply.hang) return new Promise(() => {});
      if (reply.held) {
        return new Promise((resolve) => held.push({ name, settle: () => resolve(clone(reply.value)) }));
      }
      if ('error' in reply) return Promise.reject(reply.error);
      return Promise.resolve(clone(reply.value));
    },
    listen(event, handler) {
      if (config.refuseListen) return Promise.reject('event.listen not allowed');
      if (!listeners.has(event)) listeners.set(event, []);
      listeners.get(event).push(handler);
      return Promise.resolve(() => {
        const list = listeners.get(event);
        const at = list.indexOf(handler);
        if (at >= 0) list.splice(at, 1);
      });
    },
    emit(event, payload) {
      fake.emitted.push({ event, payload: clone(payload), target: null });
      queueMicrotask(() => deliver(event, payload, null));
      return Promise.resolve();
    },
    emitTo(label, event, payload) {
      fake.emitted.push({ event, payload: clone(payload), target: label });
      if (label === config.label) queueMicrotask(() => deliver(event, payload, label));
      return Promise.resolve();
    },
  };
}

// Installs the bridge (and the host's globals) before any script of every document the
// page loads. Answers the test-side handle.
export async function installFakeBridge(page, options = {}) {
  const config = {
    label: options.label ?? 'chrome-0',
    globals: options.globals ?? {},
    replies: options.replies ?? {},
    refuseListen: options.refuseListen ?? false,
  };
  await page.addInitScript(installInPage, config);
  return bridgeOf(page);
}

export function bridgeOf(page) {
  return {
    calls: (name) => page.evaluate((n) => window.__fake.calls.filter((c) => !n || c.name === n), name),
    clearCalls: () => page.evaluate(() => { window.__fake.calls.length = 0; }),
    emitted: () => page.evaluate(() => window.__fake.emitted),
    reply: (name, reply) => page.evaluate(([n, r]) => window.__fake.setReply(n, r), [name, reply]),
    release: (name) => page.evaluate((n) => window.__fake.release(n), name),
    emit: (event, payload, target = null) =>
      page.evaluate(([e, p, t]) => window.__fake.emit(e, p, t), [event, payload, target]),
    listening: (event) => page.evaluate((e) => window.__fake.listening(e), event),
  };
}
