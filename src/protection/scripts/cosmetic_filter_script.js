(function () {
  try {
    var style = document.getElementById('qovi-cosmetic');
    if (!style) {
      style = document.createElement('style');
      style.id = 'qovi-cosmetic';
      (document.head || document.documentElement).appendChild(style);
    }
    style.textContent = 'ins.adsbygoogle,.adsbygoogle,#google_ads_iframe,iframe[src*="doubleclick"],' +
      'iframe[src*="googlesyndication"],iframe[id*="google_ads"],[id^="div-gpt-ad"],' +
      '[class*="ad-banner"],[class*="adbanner"],[id^="ad-banner"]{display:none!important;}';
  } catch (e) {}
})();
