// Display names and icons of sites: a built-in table of known services, what sites declared
// about themselves (sites.json), and a name derived from the domain.
'use strict';

(() => {
  const KNOWN = {
    // Search and the search company's products
    'google.com': 'Google', 'mail.google.com': 'Gmail', 'drive.google.com': 'Google Drive',
    'docs.google.com': 'Google Docs', 'calendar.google.com': 'Google Agenda',
    'maps.google.com': 'Google Maps', 'translate.google.com': 'Google Traduction',
    'meet.google.com': 'Google Meet', 'photos.google.com': 'Google Photos',
    'news.google.com': 'Google Actualités', 'keep.google.com': 'Google Keep',
    'gemini.google.com': 'Gemini', 'youtube.com': 'YouTube', 'music.youtube.com': 'YouTube Music',
    'bing.com': 'Bing', 'duckduckgo.com': 'DuckDuckGo', 'qwant.com': 'Qwant', 'ecosia.org': 'Ecosia',
    'yahoo.com': 'Yahoo', 'msn.com': 'MSN',
    // Social networks
    'facebook.com': 'Facebook', 'instagram.com': 'Instagram', 'tiktok.com': 'TikTok', 'x.com': 'X',
    'twitter.com': 'X', 'linkedin.com': 'LinkedIn', 'reddit.com': 'Reddit',
    'pinterest.com': 'Pinterest', 'snapchat.com': 'Snapchat', 'threads.net': 'Threads',
    'bsky.app': 'Bluesky', 'mastodon.social': 'Mastodon', 'tumblr.com': 'Tumblr',
    // Messaging and mail
    'whatsapp.com': 'WhatsApp', 'web.whatsapp.com': 'WhatsApp', 'messenger.com': 'Messenger',
    'telegram.org': 'Telegram', 'web.telegram.org': 'Telegram', 'signal.org': 'Signal',
    'discord.com': 'Discord', 'slack.com': 'Slack', 'zoom.us': 'Zoom',
    'teams.microsoft.com': 'Microsoft Teams', 'outlook.live.com': 'Outlook',
    'outlook.office.com': 'Outlook', 'proton.me': 'Proton', 'mail.yahoo.com': 'Yahoo Mail',
    // Video and music
    'netflix.com': 'Netflix', 'primevideo.com': 'Prime Video', 'disneyplus.com': 'Disney+',
    'twitch.tv': 'Twitch', 'dailymotion.com': 'Dailymotion', 'vimeo.com': 'Vimeo',
    'canalplus.com': 'Canal+', 'france.tv': 'france.tv', 'arte.tv': 'ARTE', 'molotov.tv': 'Molotov',
    'spotify.com': 'Spotify', 'open.spotify.com': 'Spotify', 'deezer.com': 'Deezer',
    'soundcloud.com': 'SoundCloud',
    // News, French and international
    'lemonde.fr': 'Le Monde', 'lefigaro.fr': 'Le Figaro', 'liberation.fr': 'Libération',
    'francetvinfo.fr': 'Franceinfo', 'bfmtv.com': 'BFMTV', '20minutes.fr': '20 Minutes',
    'ouest-france.fr': 'Ouest-France', 'leparisien.fr': 'Le Parisien', 'lequipe.fr': "L'Équipe",
    'mediapart.fr': 'Mediapart', 'lesechos.fr': 'Les Échos', 'radiofrance.fr': 'Radio France',
    'huffingtonpost.fr': 'HuffPost', 'bbc.com': 'BBC', 'nytimes.com': 'The New York Times',
    'theguardian.com': 'The Guardian',
    // Encyclopaedias and learning
    'wikipedia.org': 'Wikipédia', 'fr.wikipedia.org': 'Wikipédia', 'wiktionary.org': 'Wiktionnaire',
    'larousse.fr': 'Larousse', 'khanacademy.org': 'Khan Academy', 'coursera.org': 'Coursera',
    'openclassrooms.com': 'OpenClassrooms', 'duolingo.com': 'Duolingo', 'udemy.com': 'Udemy',
    'edx.org': 'edX', 'lumni.fr': 'Lumni', 'scholar.google.com': 'Google Scholar',
    // Developer and AI tools
    'github.com': 'GitHub', 'gitlab.com': 'GitLab', 'stackoverflow.com': 'Stack Overflow',
    'developer.mozilla.org': 'MDN Web Docs', 'npmjs.com': 'npm', 'pypi.org': 'PyPI',
    'python.org': 'Python', 'docker.com': 'Docker', 'vercel.com': 'Vercel',
    'chatgpt.com': 'ChatGPT', 'claude.ai': 'Claude', 'mistral.ai': 'Mistral AI',
    'perplexity.ai': 'Perplexity', 'huggingface.co': 'Hugging Face', 'deepl.com': 'DeepL',
    // Office and collaboration
    'notion.so': 'Notion', 'trello.com': 'Trello', 'figma.com': 'Figma', 'canva.com': 'Canva',
    'dropbox.com': 'Dropbox', 'office.com': 'Microsoft 365', 'onedrive.live.com': 'OneDrive',
    'miro.com': 'Miro', 'asana.com': 'Asana', 'wetransfer.com': 'WeTransfer',
    // Shopping
    'amazon.fr': 'Amazon', 'amazon.com': 'Amazon', 'leboncoin.fr': 'leboncoin',
    'vinted.fr': 'Vinted', 'cdiscount.com': 'Cdiscount', 'fnac.com': 'Fnac',
    'ebay.com': 'eBay', 'aliexpress.com': 'AliExpress', 'temu.com': 'Temu', 'shein.com': 'SHEIN',
    'zalando.fr': 'Zalando', 'ikea.com': 'IKEA', 'decathlon.fr': 'Decathlon',
    // Travel
    'booking.com': 'Booking.com', 'airbnb.fr': 'Airbnb', 'sncf-connect.com': 'SNCF Connect',
    'blablacar.fr': 'BlaBlaCar', 'tripadvisor.fr': 'Tripadvisor',
    // French public services
    'service-public.fr': 'Service-Public.fr', 'impots.gouv.fr': 'Impots.gouv',
    'ameli.fr': 'Ameli', 'caf.fr': 'CAF', 'francetravail.fr': 'France Travail',
    'legifrance.gouv.fr': 'Légifrance', 'laposte.fr': 'La Poste', 'doctolib.fr': 'Doctolib',
    // Sport and games
    'chess.com': 'Chess.com', 'lichess.org': 'Lichess', 'strava.com': 'Strava',
  };
  // Products whose own /favicon.ico is not their icon.
  const ICONS = {
    'mail.google.com': 'https://ssl.gstatic.com/ui/v1/icons/mail/rfr/gmail.ico',
    'drive.google.com': 'https://ssl.gstatic.com/images/branding/product/1x/drive_2020q4_32dp.png',
    'docs.google.com': 'https://ssl.gstatic.com/docs/documents/images/kix-favicon-2023q4.ico',
    'calendar.google.com': 'https://calendar.google.com/googlecalendar/images/favicons_2020q4/calendar_31.ico',
  };
  // Its subdomains are distinct products: the parent's name is never lent to them.
  const NO_PARENT = ['google.com'];
  const SEARCH_DOMAIN = 'google.com';
  const CORE_SECOND_LEVELS = ['co', 'com', 'gouv', 'ac', 'org', 'net', 'gov'];

  let learned = {};

  const own = (object, key) => Object.prototype.hasOwnProperty.call(object, key);
  const norm = (host) => {
    const h = String(host == null ? '' : host).toLowerCase();
    return h.startsWith('www.') ? h.slice(4) : h;
  };

  function known(host) {
    if (own(KNOWN, host)) return KNOWN[host];
    const labels = host.split('.');
    for (let i = 1; labels.length - i >= 2; i += 1) {
      const parent = labels.slice(i).join('.');
      if (own(KNOWN, parent) && !NO_PARENT.includes(parent)) return KNOWN[parent];
    }
    return null;
  }

  function pretty(host) {
    const labels = String(host).split('.');
    let core = labels.length > 1 ? labels[labels.length - 2] : String(host);
    if (labels.length >= 3 && CORE_SECOND_LEVELS.includes(core)) core = labels[labels.length - 3];
    const words = core.split(/[-_]/).filter(Boolean).map((w) => w.charAt(0).toUpperCase() + w.slice(1));
    return words.join(' ') || String(host);
  }

  // The file is read with the rules the host writes it by: a name of at most 60 characters
  // without control characters, an https icon of at most 500 bytes.
  function learnedEntry(host) {
    const entry = own(learned, host) ? learned[host] : null;
    if (entry === null || typeof entry !== 'object') return {};
    const name = typeof entry.name === 'string'
      ? [...entry.name.replace(/[\u0000-\u001f\u007f-\u009f]/g, '')].slice(0, 60).join('').trim() : '';
    const icon = typeof entry.icon === 'string' && entry.icon.startsWith('https://') &&
      new TextEncoder().encode(entry.icon).length <= 500 ? entry.icon : '';
    return { name, icon };
  }

  function name(host) {
    const h = norm(host);
    const builtIn = known(h);
    if (builtIn) return builtIn;
    const declared = learnedEntry(h).name;
    if (declared) return declared;
    if (h.endsWith('.' + SEARCH_DOMAIN)) {
      return 'Google ' + pretty(h.slice(0, -SEARCH_DOMAIN.length) + 'x');
    }
    return pretty(h);
  }

  // Only https icons, as the host keeps them; anything else in the file is not loaded.
  function icons(host) {
    const h = norm(host);
    const out = [];
    const declared = learnedEntry(h).icon;
    if (declared) out.push(declared);
    if (own(ICONS, h)) out.push(ICONS[h]);
    out.push('https://' + h + '/favicon.ico');
    const labels = h.split('.');
    if (labels.length > 2) out.push('https://' + labels.slice(-2).join('.') + '/favicon.ico');
    return out;
  }

  function load(invoke) {
    return Promise.resolve()
      .then(() => invoke('load_sites'))
      .then((text) => {
        const parsed = JSON.parse(text);
        if (parsed !== null && typeof parsed === 'object' && !Array.isArray(parsed)) learned = parsed;
      })
      .catch(() => {});
  }

  window.QoviSites = Object.freeze({ load, name, icons, pretty, KNOWN, ICONS, NO_PARENT });
})();
