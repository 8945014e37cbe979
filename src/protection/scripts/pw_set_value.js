// Sets a field's value as typing would: through the native setter (pages that wrap the value
// property still see it), then input and change events. Put before the vault's tab scripts.
const nativeSet = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
const setv = (el, value) => {
  try { el.focus(); } catch (_) { /* ignored */ }
  nativeSet.call(el, value);
  el.dispatchEvent(new Event('input', { bubbles: true }));
  el.dispatchEvent(new Event('change', { bubbles: true }));
};
