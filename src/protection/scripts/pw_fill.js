// Fills the login the host checked, with U (user name) and P (password), in the isolated world:
// the user field only when it differs, the password always.
{
  const inputs = Array.from(document.querySelectorAll('input')).filter((el) => {
    const r = el.getBoundingClientRect();
    return !el.disabled && !el.readOnly && r.width > 0 && r.height > 0;
  });
  const pw = inputs.find((el) => (el.getAttribute('type') || '').toLowerCase() === 'password');
  if (pw) {
    const before = inputs.slice(0, inputs.indexOf(pw)).reverse();
    const user = before.find((el) => ['text', 'email', 'tel']
      .includes((el.getAttribute('type') || 'text').toLowerCase()));
    if (user && U && user.value !== U) setv(user, U);
    setv(pw, P);
  }
}
