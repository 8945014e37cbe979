// Makes the fake host keep what a page saves, as favorites.json would: later loads return it.
export function keepSaves(page) {
  return page.evaluate(() => {
    const bridge = window.__QOVI_BRIDGE;
    const invoke = bridge.invoke;
    bridge.invoke = (name, args) => {
      const reply = invoke(name, args);
      if (name === 'save_favorites') {
        reply.then(() => window.__fake.setReply('load_favorites', { value: args.data }), () => {});
      }
      return reply;
    };
  });
}
