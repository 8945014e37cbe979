// Opening and revealing files through the desktop: a stub default application in a private XDG
// tree, and a stand-in file manager on a private session bus.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gio/gio.h>

#include "platform/gtk/gtk_os.h"
#include "platform_gtk_harness.h"

namespace qovi::e2e {
namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A fresh XDG tree whose default application for PDF files and folders is a script that writes
// the count and the arguments it gets, one per line. Set before GLib reads the variables.
struct StubDesktop {
  fs::path root;
  fs::path out;

  StubDesktop() {
    // mkdtemp writes the final name over the X's, so it needs a buffer that it may change.
    std::string pattern = (fs::temp_directory_path() / "qovi-desktop.XXXXXX").string();
    root = ::mkdtemp(pattern.data());
    out = root / "arguments.txt";
    fs::create_directories(root / "share" / "applications");
    fs::create_directories(root / "config");
    fs::path stub = root / "stub.sh";
    // Writes to a ".part" file and renames it, so the output file appears complete. For one path
    // it holds "1" and then the path.
    std::ofstream(stub) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << out.string()
                        << ".part'\nmv '" << out.string() << ".part' '" << out.string() << "'\n";
    fs::permissions(stub, fs::perms::owner_all);
    // %f stands for a single file path, so the script should count one argument.
    std::ofstream(root / "share" / "applications" / "qovi-stub.desktop")
        << "[Desktop Entry]\nType=Application\nName=Stub\nExec=" << stub.string()
        << " %f\nMimeType=application/pdf;inode/directory;\n";
    std::ofstream(root / "config" / "mimeapps.list")
        << "[Default Applications]\napplication/pdf=qovi-stub.desktop\n"
           "inode/directory=qovi-stub.desktop\n";
    ::setenv("XDG_DATA_HOME", (root / "share").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", "/usr/share", 1);
    ::setenv("XDG_CURRENT_DESKTOP", "", 1);
  }
  ~StubDesktop() { fs::remove_all(root); }

  // The stub's arguments once it has run.
  std::vector<std::string> arguments() const {
    std::vector<std::string> lines;
    // An empty list means that the script did not run within ten seconds. The file is not removed
    // after reading, so a second call for the same tree returns at once with what is there.
    if (!wait_until([&] { return fs::exists(out); }, std::chrono::seconds(10))) return lines;
    std::istringstream in(read_all(out));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
};

TEST(GtkFileActions, OpenHandsTheExactPathToTheDefaultApplication) {
  StubDesktop desktop;
  // Spaces, quotes and an ampersand would be split or changed if the path passed through a shell
  // unquoted; the count of 1 shows that it arrived whole.
  fs::path file = desktop.root / "a b \"c\" & -d.pdf";
  std::ofstream(file) << "%PDF-1.4\n";
  platform::gtk::GtkOs os("fr.qovi.e2e");
  auto opened = os.open_file(file);
  ASSERT_TRUE(opened.ok()) << opened.error();
  EXPECT_EQ(desktop.arguments(), (std::vector<std::string>{"1", file.string()}));

  auto missing = os.open_file(desktop.root / "gone.pdf");
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().find("gone.pdf"), std::string::npos) << missing.error();
}

// Records the items that ShowItems was asked to show.
struct FakeFileManager {
  std::vector<std::string> shown;
  guint registration = 0;

  // A plain C callback: the object comes back through the data pointer that was given at
  // registration.
  static void on_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<FakeFileManager*>(data);
    if (std::string(method) == "ShowItems") {
      GVariantIter* items = nullptr;
      const char* startup = nullptr;
      // "as" yields a new iterator that must be freed, while "&s" only borrows the text from the
      // parameters, so each address is copied into the list.
      g_variant_get(parameters, "(as&s)", &items, &startup);
      const char* uri = nullptr;
      while (g_variant_iter_next(items, "&s", &uri)) self->shown.emplace_back(uri);
      g_variant_iter_free(items);
    }
    // An empty reply goes out whatever the method, since a caller waiting for an answer would
    // otherwise hang until its timeout.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  void serve(GDBusConnection* bus) {
    static const char* xml =
        "<node><interface name='org.freedesktop.FileManager1'><method name='ShowItems'>"
        "<arg type='as' direction='in'/><arg type='s' direction='in'/></method>"
        "</interface></node>";
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml, nullptr);
    static const GDBusInterfaceVTable vtable{on_call, nullptr, nullptr, {}};
    // The object is registered before the name is requested, so whoever sees the name finds the
    // object behind it. The connection keeps a bare pointer to this object, which must live until
    // it is unregistered.
    registration = g_dbus_connection_register_object(
        bus, "/org/freedesktop/FileManager1", node->interfaces[0], &vtable, this, nullptr, nullptr);
    // The registration holds its own reference to the interface description, so the node can be
    // released here.
    g_dbus_node_info_unref(node);
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.FileManager1", 4u), nullptr, G_DBUS_CALL_FLAGS_NONE,
        -1, nullptr, nullptr);
    if (reply) g_variant_unref(reply);
  }
};

// A private session bus for the test, torn down after it.
struct PrivateBus {
  GTestDBus* bus = g_test_dbus_new(G_TEST_DBUS_NONE);
  // Starting the bus also points the session bus address in the environment at it, so connections
  // opened from here on reach this bus and not the user's.
  PrivateBus() { g_test_dbus_up(bus); }
  ~PrivateBus() {
    g_test_dbus_down(bus);
    g_object_unref(bus);
  }
};

TEST(GtkFileActions, RevealAsksTheFileManagerElseOpensTheFolder) {
  StubDesktop desktop;
  PrivateBus bus;
  fs::path file = desktop.root / "a b \"c\" & -d.pdf";
  std::ofstream(file) << "x";
  platform::gtk::GtkOs os("fr.qovi.e2e");

  // Nobody owns the file manager's name yet: the folder opens.
  ASSERT_TRUE(os.reveal_file(file).ok());
  // The folder is passed, not the file, as the default application has no way to mark a file in
  // it.
  EXPECT_EQ(desktop.arguments(), (std::vector<std::string>{"1", desktop.root.string()}));

  GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  ASSERT_NE(connection, nullptr);
  FakeFileManager manager;
  manager.serve(connection);
  ASSERT_TRUE(os.reveal_file(file).ok());
  ASSERT_TRUE(wait_until([&] { return !manager.shown.empty(); }, std::chrono::seconds(10)));
  // The file manager receives addresses, not paths: a space becomes %20 and a quote %22. The text
  // is newly allocated and is freed below.
  char* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
  EXPECT_EQ(manager.shown, std::vector<std::string>{uri});
  g_free(uri);
  // Done before the manager goes out of scope, as the registration still points at it.
  g_dbus_connection_unregister_object(connection, manager.registration);
  g_object_unref(connection);

  auto missing = os.reveal_file(desktop.root / "gone.pdf");
  EXPECT_FALSE(missing.ok());
}

}  // namespace
}  // namespace qovi::e2e
