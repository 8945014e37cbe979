/*
 * Connects the events of one tab's web view to the chrome page and to optional services. The
 * callbacks share one object holding the tab's state and the services, so an address stored at a
 * load start is there for the next navigation to compare with. A navigation can be refused before
 * it loads; a load start records and reports the address; a load end runs an ordered list of
 * scripts. Page titles and isolated-world messages also serve as channels, sorted here by content.
 * Services are plain function objects that may be unset, so each is tested before it is called.
 */
#include "shell/tab_hooks.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "app/app.h"
#include "shell/new_window_gate.h"
#include "shell/scripts.h"
#include "shell/title_channel.h"
#include "url/url.h"

namespace qovi {
namespace {

using nlohmann::json;

// The callbacks keep this alive through a shared pointer, but app is a plain reference and must
// outlive them.
struct Hook {
  App& app;
  std::shared_ptr<TabHookState> tab;
  std::shared_ptr<const HookServices> services;

  void emit(const char* event, const json& payload) const {
    app.events().emit_to(tab->chrome_label, event, payload);
  }

  // A navigation that changes only the fragment starts no load, so it is reported here.
  void report_fragment_change(const url::Url& target) const {
    // Comparing and storing happen under one lock, so another hook cannot change the address in
    // between. Going from /a#x to /a#y is stored and reported; going from /a to /b is left for the
    // load start.
    bool changed = tab->last_url->with([&](url::Url& last) {
      bool same_document = url::same_origin(last.origin(), target.origin()) &&
                           last.pathname() == target.pathname() && last.query() == target.query() &&
                           last.href() != target.href();
      if (same_document) last = target;
      return same_document;
    });
    if (changed) emit("url-changed", {{"id", tab->tab_id}, {"url", target.href()}});
  }

  // False cancels the navigation. The kid check comes first, so a host that both checks refuse is
  // reported as kid-blocked; an ad host is dropped without an event. An address that does not
  // parse is checked with an empty host and skips the fragment report.
  bool navigation(const std::string& address) const {
    if (address == "about:blank") return true;
    std::optional<url::Url> target = url::parse(address);
    const std::string host = target ? std::string(target->hostname()) : std::string();
    if (services->kid_check_host) {
      if (auto category = services->kid_check_host(host)) {
        emit("kid-blocked", {{"id", tab->tab_id}, {"host", host}, {"category", *category}});
        return false;
      }
    }
    if (services->adblock_on && services->is_ad_host && services->adblock_on() &&
        services->is_ad_host(host)) {
      return false;
    }
    if (target) report_fragment_change(*target);
    return true;
  }

  // Ignoring about:blank keeps page_started false until a real page begins, as the download hook
  // relies on it. An address that does not parse leaves the stored one as it was but is still
  // reported.
  void load_started(const std::string& address) const {
    if (address == "about:blank") return;
    tab->page_started->store(true);
    if (auto parsed = url::parse(address)) tab->last_url->set(*parsed);
    emit("url-changed", {{"id", tab->tab_id}, {"url", address}});
    if (services->kids_on && services->kid_start_actions && services->kids_on()) {
      services->kid_start_actions(tab->view_label, address);
    }
  }

  // Present with any value, the empty one too.
  bool debug() const { return app.os().env("QOVI_DEBUG").has_value(); }

  void load_finished(const std::string& address) const {
    FinishedLoad load{address, tab->is_private, debug()};
    // The steps run in list order. The debug setting is read again for each load, and a script
    // that fails does not stop the next one.
    for (const Injection& step : finished_load_injections(*services, load)) {
      if (const auto* script = std::get_if<std::string>(&step)) {
        (void)app.webviews().evaluate(tab->view_label, *script);
      } else if (const auto* isolated = std::get_if<IsolatedScript>(&step)) {
        (void)app.webviews().evaluate_isolated(tab->view_label, isolated->text);
      } else if (services->inject_pw_suggest) {
        // The remaining kind of step carries no text: it marks the place in the order where this
        // service is called.
        services->inject_pw_suggest(tab->view_label, address);
      }
    }
  }

  // Asks the web view for its present address instead of using the stored one; a failure or an
  // address that does not parse gives an empty host.
  std::string current_host() const {
    auto address = app.webviews().url(tab->view_label);
    if (!address) return {};
    auto parsed = url::parse(*address);
    return parsed ? std::string(parsed->hostname()) : std::string();
  }

  // A title change may be a real title or a message in disguise, and only a real one reaches the
  // chrome as a title.
  void title(const std::string& text) const {
    namespace tm = title_message;
    TitleMessage message = read_title_channel(text);
    if (std::holds_alternative<tm::Title>(message)) {
      emit("title-changed", {{"id", tab->tab_id}, {"title", text}});
    } else if (const auto* perf = std::get_if<tm::Perf>(&message)) {
      // Any page can send a timing message, so the line is written only when asked for.
      if (debug()) {
        std::string line = "[QOVI perf] " + current_host() + " " + perf->payload + "\n";
        std::fputs(line.c_str(), stderr);
      }
    } else if (const auto* site = std::get_if<tm::Site>(&message)) {
      std::string host = current_host();
      // A record is kept by host, so without one there is nothing to file it under.
      if (!host.empty() && services->record_site_meta) {
        services->record_site_meta(host, site->name, site->icon);
      }
    } else if (const auto* fill = std::get_if<tm::Fill>(&message)) {
      if (services->inject_pw_fill) services->inject_pw_fill(tab->view_label, fill->id);
    } else if (const auto* zoom = std::get_if<tm::Zoom>(&message)) {
      emit("zoom-step", {{"id", tab->tab_id}, {"dir", zoom->dir}});
    }
  }

  void offer(const json& save) const {
    if (!save.is_object() || !services->offer_save_password) return;
    // A field that is missing or not a string is passed on as an empty string.
    auto text = [&](const char* name) {
      auto value = save.find(name);
      return value != save.end() && value->is_string() ? value->get<std::string>() : "";
    };
    services->offer_save_password(tab->view_label, tab->chrome_label, text("o"), text("u"),
                                  text("p"));
  }

  void impact_signal(const json& signal) const {
    if (!signal.is_object()) return;
    // Nothing but the JSON value true counts; 1 or the string "true" reads as false.
    auto on = [&](const char* name) { return signal.value(name, json()) == json(true); };
    emit("impact-signal",
         {{"id", tab->tab_id}, {"autoplay", on("autoplay")}, {"infinite", on("infinite")}});
  }

  // The isolated world's scripts: the login capture's report, the impact detector's signal, or
  // the chooser's pick and fill.
  void isolated(const std::string& message) const {
    // Parsing without exceptions turns malformed text into a discarded value, which is not an
    // object and so is dropped on the next line.
    json parsed = json::parse(message, nullptr, false);
    if (!parsed.is_object()) return;
    // The order decides: a message with both save and impact is treated as a save. One with
    // neither goes on unparsed, as the vault service takes the raw text.
    if (auto save = parsed.find("save"); save != parsed.end()) {
      offer(*save);
    } else if (auto signal = parsed.find("impact"); signal != parsed.end()) {
      impact_signal(*signal);
    } else if (services->vault_message) {
      services->vault_message(tab->view_label, message);
    }
  }

  void new_window(const platform::NewWindowRequest& request) const {
    // A request that does not pass the gate is dropped without an event. One that passes opens
    // nothing here: the chrome is asked for a window when a size was given, otherwise for a tab.
    if (!opened_by_gate(request, tab->gate_secret)) return;
    emit(request.has_size ? "open-window" : "open-tab", {{"url", new_window_address(request)}});
  }
};

// A registered set is shared by the tabs that find it; without one, a new set is made for this
// call.
std::shared_ptr<const HookServices> services_of(App& app) {
  if (auto registered = app.state().get<HookServices>()) return registered;
  return std::make_shared<const HookServices>(make_hook_services(app));
}

}  // namespace

// Builds the list without running it, so the order can be checked apart from a web view. Script
// functions are called here, at each finished load, so their texts reflect the settings of that
// moment.
std::vector<Injection> finished_load_injections(const HookServices& s, const FinishedLoad& load) {
  std::vector<Injection> out;
  auto add = [&out](const std::function<std::string()>& script) {
    if (script) out.push_back(script());
  };
  // What a page or its frames must not be able to stop or forge.
  auto add_isolated = [&out](const std::function<std::string()>& script) {
    if (script) out.emplace_back(IsolatedScript{script()});
  };
  if (s.adblock_on && s.adblock_on()) add(s.cosmetic_filter_script);
  if (s.kids_on && s.kids_on()) {
    add_isolated(s.kid_text_filter_script);
    if (s.safe_search_param && s.safe_search_keeper_script) {
      if (auto param = s.safe_search_param(load.url)) {
        // dump turns each part into a quoted and escaped JSON string, so a name such as safe
        // arrives as "safe", ready to stand as a script literal.
        out.push_back(
            s.safe_search_keeper_script(json(param->first).dump(), json(param->second).dump()));
      }
    }
  }
  out.emplace_back(PwSuggest{});
  add_isolated(s.impact_detector_script);
  if (load.debug) out.emplace_back(std::string(nav_timing_script()));
  // A private tab does not get the script that collects site details.
  if (!load.is_private) add(s.site_meta_script);
  return out;
}

platform::TabHooks make_tab_hooks(App& app, std::shared_ptr<TabHookState> state) {
  auto hook = std::make_shared<Hook>(Hook{app, std::move(state), services_of(app)});
  platform::TabHooks hooks;
  hooks.navigation = [hook](const std::string& url) { return hook->navigation(url); };
  hooks.page_load = [hook](platform::LoadEvent event, const std::string& url) {
    // An event other than Started is taken as the end of the load.
    if (event == platform::LoadEvent::Started) {
      hook->load_started(url);
    } else {
      hook->load_finished(url);
    }
  };
  hooks.new_window = [hook](const platform::NewWindowRequest& r) { hook->new_window(r); };
  hooks.title = [hook](const std::string& title) { hook->title(title); };
  hooks.isolated_message = [hook](const std::string& message) { hook->isolated(message); };
  // Built once from this tab's state; without the service the download hook stays unset.
  if (hook->services->download_hooks) hooks.download = hook->services->download_hooks(*hook->tab);
  return hooks;
}

}  // namespace qovi
