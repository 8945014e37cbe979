// The address field of the chrome page: it shows the active tab's address, never overwrites what
// the user is typing, and its first click selects the whole address. Enter hands the text to go()
// (main.js) and the keys to the page.
'use strict';

const addressEl = document.getElementById('address');

// Whether the keys go to the field. The field stays the page's active element when the user
// clicks into a tab or another window, but the engine then sends it a blur, and a focus when the
// page gets the focus back. A click that came before this script ran counts too.
let addressFocused = document.activeElement === addressEl;
// The user changed the text since the page last put an address there.
let addressEdited = addressEl.value !== '';
// The page got the focus back with the field active and no press of ours came first: the press
// that brought the focus back may reach the field after that focus, and is still a first click.
let addressRefocused = false;
// When keys reached the page before the press on the field that preceded them: the engine holds
// a press back while its page is busy (a first start, say) but hands over the keys that follow.
let typedAheadAt = null;

// Puts an address in the field whatever it holds: the user switched tabs or asked for it.
function setAddress(url) {
  addressEl.value = url;
  addressEdited = false;
}

// Puts an address in the field unless the user is typing there.
function showAddress(url) {
  if (!addressFocused) setAddress(url);
}

// The press is cancelled and gives the focus instead; gaining it selects everything.
function onAddressPress(e) {
  const late = typedAheadAt !== null && e.timeStamp <= typedAheadAt;
  typedAheadAt = null;
  if (late) {
    // The typing it was meant for is in the field already: the caret stays where it goes on.
    e.preventDefault();
    return;
  }
  const first = !addressFocused || addressRefocused;
  addressRefocused = false;
  if (!first) return;
  e.preventDefault();
  addressEl.focus();
  addressFocused = true;
  addressEl.select();
}

function onAddressFocus() {
  addressFocused = true;
  // The focus coming back (the window activated while the user types) keeps the caret.
  if (!addressEdited) addressEl.select();
}

// A character typed while nothing in the page has the focus is meant for the field, the one
// place to type in: focused now, the field receives it.
function onStrayKey(e) {
  const nowhere = !document.activeElement || document.activeElement === document.body;
  if (!nowhere || e.key.length !== 1 || e.ctrlKey || e.altKey || e.metaKey) return;
  if (typedAheadAt === null) typedAheadAt = e.timeStamp;
  addressEl.focus();
  addressFocused = true;
}

async function submitAddress() {
  const navigated = await go(addressEl.value);
  if (!navigated) return;
  addressEl.blur();
  const t = activeTab();
  if (t) invoke('tab_focus', { win: WIN, id: t.id }).catch(logFailure('tab_focus'));
}

addressEl.addEventListener('mousedown', onAddressPress);
addressEl.addEventListener('focus', onAddressFocus);
addressEl.addEventListener('blur', () => {
  addressFocused = false;
  typedAheadAt = null;
});
addressEl.addEventListener('input', () => { addressEdited = true; });
addressEl.addEventListener('keydown', (e) => {
  addressRefocused = false;
  if (e.key === 'Enter') {
    e.preventDefault();
    submitAddress();
  }
});
document.addEventListener('keydown', onStrayKey);
window.addEventListener('focus', (e) => {
  if (e.target === window && document.activeElement === addressEl && !addressFocused) {
    addressRefocused = true;
  }
});
window.addEventListener('blur', (e) => {
  if (e.target === window) addressFocused = false;
});
