// Writes a request corpus shaped like the traffic of real pages, for filter_bench and
// filter_node_compare.mjs:
//   node bench/filter_page_requests.mjs [PAGES] > pages.json
// Each page of an invented site loads its own assets (hashed names, long paths, query strings),
// same-site sub-domains, public CDNs, and the tag, analytics and ad hosts that real pages call,
// with pixels that carry the page's own address encoded in their query. Deterministic.

const TRACKERS = [
  'https://www.googletagmanager.com/gtag/js?id=G-{ID}&l=dataLayer&cx=c',
  'https://www.googletagmanager.com/gtm.js?id=GTM-{ID}',
  'https://www.google-analytics.com/g/collect?v=2&tid=G-{ID}&gtm=45je{N}&_p={N}&cid={N}.{N}&ul=fr-fr&sr=1920x1080&dl={PAGE}&dr={REF}&dt=Accueil&en=page_view&_ee=1',
  'https://www.google-analytics.com/analytics.js',
  'https://stats.g.doubleclick.net/j/collect?t=dc&aip=1&_r=3&v=1&_v=j101&tid=UA-{N}-1&cid={N}.{N}&jid={N}&z={N}',
  'https://securepubads.g.doubleclick.net/tag/js/gpt.js',
  'https://securepubads.g.doubleclick.net/gampad/ads?pvsid={N}&correlator={N}&output=ldjh&gdfp_req=1&vrg=202412&iu_parts=1234,{SITE},home&sz=728x90|970x250&url={PAGE}&ref={REF}',
  'https://pagead2.googlesyndication.com/pagead/js/adsbygoogle.js?client=ca-pub-{N}',
  'https://tpc.googlesyndication.com/safeframe/1-0-40/html/container.html',
  'https://connect.facebook.net/fr_FR/fbevents.js',
  'https://connect.facebook.net/signals/config/{N}?v=2.9.179&r=stable&domain={HOST}',
  'https://www.facebook.com/tr/?id={N}&ev=PageView&dl={PAGE}&rl={REF}&if=false&ts={N}&sw=1920&sh=1080&v=2.9.179&r=stable&a=tmgoogletagmanager&ec=0&o=4126',
  'https://bat.bing.com/bat.js',
  'https://bat.bing.com/action/0?ti={N}&tm=gtm002&Ver=2&mid={UUID}&sid={ID}&vid={ID}&vids=1&msclkid=N&pi=0&lg=fr-FR&sw=1920&sh=1080&sc=24&p={PAGE}&r={REF}&lt=1432&evt=pageLoad&sv=1&rn={N}',
  'https://px.ads.linkedin.com/collect/?pid={N}&fmt=gif&url={PAGE}',
  'https://snap.licdn.com/li.lms-analytics/insight.min.js',
  'https://static.ads-twitter.com/uwt.js',
  'https://analytics.twitter.com/i/adsct?txn_id={ID}&p_id=Twitter&tw_sale_amount=0&tw_order_quantity=0&bci=3&eci=2&event_id={UUID}',
  'https://t.co/i/adsct?bci=3&eci=2&event_id={UUID}&events=%5B%5B%22pageview%22%2C%7B%7D%5D%5D&integration=advertiser',
  'https://sb.scorecardresearch.com/p?c1=2&c2={N}&cv=4.4.0&cj=1&ns_site=total&c7={PAGE}&c8=Accueil&c9={REF}',
  'https://sb.scorecardresearch.com/beacon.js',
  'https://cdn.taboola.com/libtrc/{SITE}/loader.js',
  'https://trc.taboola.com/{SITE}/log/3/unip?en=pageview&item-url={PAGE}&tim={N}&ref={REF}',
  'https://widgets.outbrain.com/outbrain.js',
  'https://c.amazon-adsystem.com/aax2/apstag.js',
  'https://ib.adnxs.com/getuidj?callback={ID}',
  'https://cdn.cookielaw.org/scripttemplates/otSDKStub.js',
  'https://cdn.cookielaw.org/consent/{UUID}/{UUID}/fr.json',
  'https://static.hotjar.com/c/hotjar-{N}.js?sv=6',
  'https://script.hotjar.com/modules.{HASH}.js',
  'https://www.clarity.ms/tag/{ID}',
  'https://c.clarity.ms/c.gif?ctsa=mr&CtsSyncId={HASH}',
  'https://api.segment.io/v1/p',
  'https://cdn.segment.com/analytics.js/v1/{ID}/analytics.min.js',
  'https://js.hs-scripts.com/{N}.js',
  'https://track.hubspot.com/__ptq.gif?k=1&sd=1920x1080&cd=24-bit&cta=1&pu={PAGE}&t=Accueil&cts={N}&vi={HASH}',
  'https://tags.tiqcdn.com/utag/{SITE}/main/prod/utag.js',
  'https://smetrics.{SITEHOST}/b/ss/{SITE}prod/1/JS-2.22.0/s{N}?AQB=1&ndh=1&pf=1&t=27%2F11%2F2026&g={PAGE}&r={REF}&cc=EUR&ch=home&AQE=1',
  'https://www.youtube.com/iframe_api',
  'https://i.ytimg.com/vi/{ID}/hqdefault.jpg',
  'https://platform.twitter.com/widgets.js',
  'https://cdn.jsdelivr.net/npm/@sentry/browser@7.99.0/build/bundle.min.js',
  'https://o{N}.ingest.sentry.io/api/{N}/envelope/?sentry_key={HASH}&sentry_version=7',
  'https://rum.browser-intake-datadoghq.eu/api/v2/rum?ddsource=browser&ddtags=sdk_version%3A5.8.0%2Cenv%3Aprod&dd-api-key={HASH}&dd-evp-origin=browser&dd-request-id={UUID}',
  'https://pixel.quantserve.com/pixel/p-{ID}.gif?labels=_fp.event.PageView&rf=0&url={PAGE}&ref={REF}',
  'https://cm.g.doubleclick.net/pixel?google_nid=a&google_cm&google_sc&google_hm={HASH}',
];

const CDNS = [
  'https://cdnjs.cloudflare.com/ajax/libs/jquery/3.7.1/jquery.min.js',
  'https://cdnjs.cloudflare.com/ajax/libs/font-awesome/6.5.1/css/all.min.css',
  'https://ajax.googleapis.com/ajax/libs/jquery/3.6.0/jquery.min.js',
  'https://fonts.googleapis.com/css2?family=Roboto:ital,wght@0,400;0,700;1,400&family=Open+Sans:wght@400;600&display=swap',
  'https://fonts.gstatic.com/s/roboto/v30/KFOmCnqEu92Fr1Mu4mxK.woff2',
  'https://fonts.gstatic.com/s/opensans/v40/memvYaGs126MiZpBA-UvWbX2vVnXBbObj2OVTS-muw.woff2',
  'https://cdn.jsdelivr.net/npm/swiper@11/swiper-bundle.min.js',
  'https://unpkg.com/react@18.2.0/umd/react.production.min.js',
  'https://d{N}.cloudfront.net/assets/{HASH}/app.js',
  'https://d{N}.cloudfront.net/images/{HASH}.webp',
  'https://use.typekit.net/{ID}.css',
  'https://p.typekit.net/p.css?s=1&k={ID}&ht=tk&f=139.173&a={N}&app=typekit&e=css',
  'https://maps.googleapis.com/maps/api/js?key={HASH}&libraries=places&callback=initMap',
  'https://www.gstatic.com/recaptcha/releases/{HASH}/recaptcha__fr.js',
  'https://www.google.com/recaptcha/api.js?render=explicit&hl=fr',
  'https://js.stripe.com/v3/',
  'https://images.ctfassets.net/{ID}/{HASH}/{HASH}/hero.jpg?w=1200&h=630&q=80&fm=webp',
  'https://res.cloudinary.com/{SITE}/image/upload/c_fill,w_640,h_360,q_auto,f_auto/v{N}/articles/{HASH}.jpg',
  'https://player.vimeo.com/video/{N}?h={HASH}&badge=0&autopause=0',
  'https://i.vimeocdn.com/video/{N}-{HASH}-d_640',
  'https://s.w.org/images/core/emoji/14.0.0/svg/1f600.svg',
];

const WORDS = ['actualite', 'politique', 'sport', 'culture', 'economie', 'monde', 'planete',
  'sciences', 'recette', 'voyage', 'produit', 'chaussures', 'velo', 'cuisine', 'maison',
  'jardin', 'enquete', 'video', 'podcast', 'direct', 'tribune', 'elections', 'football'];
const TLDS = ['fr', 'com', 'net', 'org', 'co.uk', 'de', 'be', 'ch', 'io', 'com.au'];
const SITE_KINDS = ['news', 'shop', 'blog', 'video', 'forum'];

let seed = 20261227;
function rand(n) {
  seed = (seed * 1103515245 + 12345) & 0x7fffffff;
  return (seed >>> 12) % n;  // the low bits of this generator repeat quickly
}
const pick = (items) => items[rand(items.length)];
const hex = (n) => Array.from({ length: n }, () => '0123456789abcdef'[rand(16)]).join('');
const id = () => Array.from({ length: 10 }, () => 'ABCDEFGHJKLMNPQRSTUVWXYZ0123456789'[rand(34)]).join('');
const uuid = () => `${hex(8)}-${hex(4)}-${hex(4)}-${hex(4)}-${hex(12)}`;
const slug = () => Array.from({ length: 3 + rand(6) }, () => pick(WORDS)).join('-');

function makeSite(i) {
  const name = `${pick(WORDS)}${pick(['', '-', ''])}${pick(WORDS)}${i}`;
  const host = `${name}.${pick(TLDS)}`;
  return { name, host, kind: pick(SITE_KINDS), trackers: Array.from({ length: 6 + rand(14) }, () => pick(TRACKERS)) };
}

function pageUrl(site) {
  const www = `https://www.${site.host}`;
  switch (site.kind) {
    case 'news':
      return `${www}/${pick(WORDS)}/article/2026/12/${10 + rand(18)}/${slug()}_${rand(9000000)}_${rand(4000)}.html`;
    case 'shop':
      return `${www}/fr-fr/p/${slug()}/${hex(6)}?color=${pick(['noir', 'bleu', 'rouge'])}&size=${38 + rand(8)}&utm_source=google&utm_medium=cpc&utm_campaign=${pick(WORDS)}&gclid=${id()}${id()}`;
    case 'video':
      return `${www}/watch?v=${id()}&list=${id()}${id()}&index=${rand(40)}`;
    case 'forum':
      return `https://forum.${site.host}/t/${slug()}/${rand(99999)}/${rand(200)}`;
    default:
      return `${www}/${2020 + rand(7)}/${1 + rand(12)}/${slug()}/`;
  }
}

// {PAGE} and {REF} are encoded page addresses, as the pixels send them.
function fillIn(template, site, page, referrer) {
  return template
    .replaceAll('{PAGE}', () => encodeURIComponent(page))
    .replaceAll('{REF}', () => encodeURIComponent(referrer))
    .replaceAll('{HOST}', site.host)
    .replaceAll('{SITEHOST}', site.host)
    .replaceAll('{SITE}', site.name)
    .replaceAll('{UUID}', uuid)
    .replaceAll('{HASH}', () => hex(8 + rand(25)))
    .replaceAll('{ID}', id)
    .replaceAll('{N}', () => String(rand(2000000000)));
}

function typeOf(url) {
  const path = url.split('?')[0];
  if (/\.(js)$|gtag\/js|gtm\.js|\/tag\/|iframe_api|recaptcha\/api|js\.stripe/.test(path)) return 'script';
  if (/\.(css)$|css2|p\.css/.test(path)) return 'stylesheet';
  if (/\.(png|jpe?g|gif|webp|svg|avif|ico)$|\/pixel|\/p$|\/tr\/|collect\/|__ptq|i\.vimeocdn|image\/upload/.test(path)) return 'image';
  if (/\.(woff2?|ttf|otf)$/.test(path)) return 'font';
  if (/\.(mp4|webm|m3u8|mp3)$/.test(path)) return 'media';
  if (/collect|\/b\/ss\/|envelope|rum|unip|adsct|action\/0|\/v1\/p/.test(path)) return pick(['ping', 'xmlhttprequest', 'image']);
  if (/container\.html|player\.vimeo/.test(path)) return 'subdocument';
  if (/\.json$|\/api\/|getuidj|ads\?/.test(path)) return 'xmlhttprequest';
  return 'other';
}

function ownResources(site, page) {
  const www = `https://www.${site.host}`;
  const subs = [`https://static.${site.host}`, `https://img.${site.host}`, `https://api.${site.host}`,
    `https://media.${site.host}`, www];
  const out = [];
  const build = hex(20);
  for (const chunk of ['runtime', 'vendors', 'main', 'app', pick(WORDS)]) {
    out.push(`${pick(subs)}/_next/static/chunks/${chunk}-${hex(16)}.js`);
  }
  out.push(`${www}/static/css/main.${hex(8)}.chunk.css`);
  out.push(`https://static.${site.host}/build/${build}/styles/${pick(WORDS)}.min.css?v=${hex(7)}`);
  out.push(`https://static.${site.host}/fonts/${pick(['Inter', 'Marianne', 'Lato'])}-Regular.woff2`);
  for (let i = 0; i < 8 + rand(20); i++) {
    out.push(`https://img.${site.host}/${pick(['img', 'images', 'medias'])}/${2026}/${1 + rand(12)}/${hex(12)}/${slug()}.${pick(['jpg', 'webp', 'png', 'avif'])}?w=${pick([320, 640, 1024, 1600])}&h=${pick([180, 360, 576])}&fit=crop&auto=format`);
  }
  for (let i = 0; i < 2 + rand(6); i++) {
    out.push(`https://api.${site.host}/v${1 + rand(3)}/${pick(['articles', 'products', 'comments', 'recommendations', 'user/session'])}?page=${rand(9)}&limit=${pick([10, 20, 50])}&lang=fr&fields=id,title,url,image&sort=-published_at&ts=${rand(2000000000)}`);
  }
  if (site.kind === 'video') out.push(`https://media.${site.host}/hls/${hex(16)}/1080p/segment_${rand(300)}.m3u8`);
  out.push(`${www}/favicon.ico`, `${www}/manifest.json`, `wss://live.${site.host}/socket?token=${hex(32)}`);
  return out;
}

const pages = Number(process.argv[2] ?? 320);
const sites = Array.from({ length: Math.max(1, Math.floor(pages / 4)) }, (_, i) => makeSite(i));
const requests = [];
for (let p = 0; p < pages; p++) {
  const site = pick(sites);
  const page = pageUrl(site);
  const referrer = pick(['https://www.google.com/', `https://www.${site.host}/`, 'https://t.co/x', '']);
  const urls = [...ownResources(site, page)];
  for (const t of site.trackers) urls.push(fillIn(t, site, page, referrer));
  for (let i = 0; i < 3 + rand(8); i++) urls.push(fillIn(pick(CDNS), site, page, referrer));
  for (const url of urls) {
    const type = url.startsWith('wss:') ? 'websocket' : url.endsWith('.m3u8') ? 'media' : typeOf(url);
    requests.push({ url, sourceUrl: page, type });
  }
}
process.stdout.write(JSON.stringify(requests));
