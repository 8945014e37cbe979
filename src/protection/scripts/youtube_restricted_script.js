// Kids mode: the video site's restricted mode through its preference cookie, one reload per
// tab session so that the first page already obeys it.
(() => {
  try {
    if (document.cookie.includes('f2=8000000')) return;
    document.cookie = 'PREF=f2=8000000; domain=.youtube.com; path=/; max-age=31536000; SameSite=Lax';
    if (!sessionStorage.getItem('__qovi_ytr')) {
      sessionStorage.setItem('__qovi_ytr', '1');
      location.reload();
    }
  } catch (e) {
    // A page that forbids storage keeps its own mode.
  }
})();
