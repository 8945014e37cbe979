// Clears what a broken site may have left behind, then reloads. Each step is on its own: one
// failure never stops the next.
(async () => {
  try {
    const regs = await navigator.serviceWorker.getRegistrations();
    for (const reg of regs) {
      try {
        await reg.unregister();
      } catch (e) {
        // next one
      }
    }
  } catch (e) {
    // no service workers here
  }
  try {
    const names = await caches.keys();
    for (const name of names) {
      try {
        await caches.delete(name);
      } catch (e) {
        // next one
      }
    }
  } catch (e) {
    // no Cache Storage here
  }
  try {
    location.reload();
  } catch (e) {
    // nothing more to do
  }
})();
