/*
 * Keeps registry keys and values in one SQLite file per root. reg_keys holds each key path and
 * reg_values each value, both looked up by upper-cased text so that comparisons ignore case. Open
 * resolves the file, creates its folders and connects, then either finds the key or creates it
 * together with its ancestors. The resulting TRegKey owns the connection, and its keyFold_ scopes
 * QueryValue and SetValue. Writes run inside BEGIN IMMEDIATE transactions, so concurrent writers
 * queue on the busy timeout.
 */
#include "platform/registry_store.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/text_case.h"

namespace upd {
namespace {

// A writer holding the database makes the others wait this long before they give up.
constexpr int kBusyTimeoutMs = 15000;

// Both tables are WITHOUT ROWID with text primary keys, so each folded key, and each key and
// folded name pair, appears once.
const char* kSchema =
    "CREATE TABLE IF NOT EXISTS reg_keys("
    "  fold TEXT PRIMARY KEY,"  // the key path upper-cased, the lookup key
    "  path TEXT NOT NULL"      // as first written
    ") WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS reg_values("
    "  key TEXT NOT NULL,"   // reg_keys.fold of the key
    "  fold TEXT NOT NULL,"  // the value name upper-cased
    "  name TEXT NOT NULL,"
    "  type INTEGER NOT NULL,"
    "  data BLOB NOT NULL,"
    "  PRIMARY KEY(key, fold)"
    ") WITHOUT ROWID;";

std::string EnvText(const char* name) {
    const char* value = std::getenv(name);
    // An unset variable and an empty one both give the empty string, and callers treat them alike.
    return value != nullptr ? std::string(value) : std::string();
}

// Creates every missing folder of an absolute or relative path, each with the given mode.
void MakeFolders(const std::string& dir, mode_t mode) {
    // Starting at 1 skips the empty prefix of an absolute path: "/var/lib/update" tries "/var",
    // "/var/lib" and "/var/lib/update" in turn. The first error other than EEXIST stops the loop.
    // The mode applies only to folders created here, narrowed by the umask.
    for (std::size_t pos = 1; pos <= dir.size(); ++pos) {
        if (pos == dir.size() || dir[pos] == '/') {
            const std::string part = dir.substr(0, pos);
            if (::mkdir(part.c_str(), mode) != 0 && errno != EEXIST) {
                return;
            }
        }
    }
}

// The key path without its leading and final "\"; nullopt when a part is empty.
std::optional<std::string> NormalKeyPath(const std::string& keyPath) {
    std::string path = keyPath;
    if (!path.empty() && path.front() == '\\') {
        path.erase(0, 1);
    }
    if (!path.empty() && path.back() == '\\') {
        path.pop_back();
    }
    // "\Software\Example\" gives "Software\Example" and "" gives the root key. A path that starts
    // with two backslashes, or has two adjacent ones inside, gives nullopt.
    if (!path.empty() &&
        (path.front() == '\\' || path.back() == '\\' || path.find("\\\\") != std::string::npos)) {
        return std::nullopt;
    }
    return path;
}

class TStatement {
  public:
    TStatement(sqlite3* db, const char* sql) {
        // A failed prepare, such as a query on a table the database does not have yet, leaves
        // stmt_ null. Ok then reports false and Step returns SQLITE_ERROR.
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) {
            stmt_ = nullptr;
        }
    }
    // sqlite3_finalize accepts a null statement, so a failed prepare needs no special case.
    ~TStatement() { sqlite3_finalize(stmt_); }
    TStatement(const TStatement&) = delete;
    TStatement& operator=(const TStatement&) = delete;

    bool Ok() const { return stmt_ != nullptr; }
    void Bind(int index, const std::string& text) {
        // SQLITE_TRANSIENT makes SQLite copy the text, so temporary strings passed in may end
        // before Step.
        sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
    }
    void Bind(int index, std::int64_t number) { sqlite3_bind_int64(stmt_, index, number); }
    void Bind(int index, const std::vector<std::uint8_t>& bytes) {
        // A zero-length blob is still a blob, not NULL.
        sqlite3_bind_blob(stmt_, index, bytes.empty() ? static_cast<const void*>("") : bytes.data(),
                          static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    }
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int Step() { return stmt_ != nullptr ? sqlite3_step(stmt_) : SQLITE_ERROR; }
    sqlite3_stmt* Get() const { return stmt_; }

  private:
    sqlite3_stmt* stmt_ = nullptr;
};

bool Exec(sqlite3* db, const char* sql) {
    // The error text is discarded; only success or failure is returned.
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool KeyExists(sqlite3* db, const std::string& fold) {
    TStatement select(db, "SELECT 1 FROM reg_keys WHERE fold = ?1");
    // On a new database reg_keys does not exist, so prepare fails and the key counts as missing,
    // which sends Open to CreateKey.
    if (!select.Ok()) {
        return false;
    }
    select.Bind(1, fold);
    return select.Step() == SQLITE_ROW;
}

// The schema and the key with every key above it (the root key is the empty path), in one
// transaction.
bool CreateKey(sqlite3* db, const std::string& path) {
    // BEGIN IMMEDIATE takes the write lock at the start, so a second writer waits on the busy
    // timeout here instead of failing midway.
    if (!Exec(db, "BEGIN IMMEDIATE")) {
        return false;
    }
    // Creating the schema inside the transaction means a new database never shows the tables
    // without the root key.
    bool ok = Exec(db, kSchema);
    for (std::size_t pos = 0; ok && pos <= path.size(); ++pos) {
        // Inserts every prefix that ends at a "\", plus the empty root and the full path:
        // "Software\Example" inserts "", "Software" and "Software\Example".
        if (pos == 0 || pos == path.size() || path[pos] == '\\') {
            // OR IGNORE leaves an existing key, and the spelling first stored in its path,
            // untouched.
            TStatement insert(db, "INSERT OR IGNORE INTO reg_keys(fold, path) VALUES(?1, ?2)");
            const std::string part = path.substr(0, pos);
            insert.Bind(1, UpperCaseText(part));
            insert.Bind(2, part);
            ok = insert.Step() == SQLITE_DONE;
        }
    }
    if (ok && Exec(db, "COMMIT")) {
        return true;
    }
    // Any failed step undoes the whole transaction, schema included.
    Exec(db, "ROLLBACK");
    return false;
}

// The machine-wide store is readable by everyone, a user's store by that user only.
void SetFileMode(const std::string& file, TRootKey root) {
    struct stat st {};
    // A file owned by another user is left alone, and a failed chmod is ignored.
    if (::stat(file.c_str(), &st) != 0 || st.st_uid != ::geteuid()) {
        return;
    }
    const mode_t wanted = root == HKEY_LOCAL_MACHINE ? 0644 : 0600;
    if ((st.st_mode & 0777) != wanted) {
        ::chmod(file.c_str(), wanted);
    }
}

}  // namespace

std::string RegistryStoreFile(TRootKey root) {
    const char* fileName = root == HKEY_LOCAL_MACHINE  ? "HKEY_LOCAL_MACHINE.sqlite"
                           : root == HKEY_CURRENT_USER ? "HKEY_CURRENT_USER.sqlite"
                                                       : nullptr;
    if (fileName == nullptr) {
        return {};
    }
    // A set UPDATE_REGISTRY_DIR holds both roots' files.
    std::string dir = EnvText("UPDATE_REGISTRY_DIR");
    if (dir.empty()) {
        if (root == HKEY_LOCAL_MACHINE) {
            dir = "/var/lib/update";
        } else {
            // XDG base directories: a relative XDG_DATA_HOME is to be ignored.
            dir = EnvText("XDG_DATA_HOME");
            if (dir.empty() || dir.front() != '/') {
                const std::string home = EnvText("HOME");
                if (home.empty()) {
                    return {};
                }
                dir = home + "/.local/share";
            }
            dir += "/update";
        }
    }
    // The separator is added only when missing, so "/x/" and "/x" give the same file.
    if (dir.back() != '/') {
        dir += '/';
    }
    return dir + fileName;
}

TRegKey::TRegKey(sqlite3* db, std::string keyFold) : db_(db), keyFold_(std::move(keyFold)) {}

TRegKey::~TRegKey() {
    sqlite3_close_v2(db_);
}

std::unique_ptr<TRegKey> TRegKey::OpenOrCreate(TRootKey root, const std::string& keyPath) {
    return Open(root, keyPath, true);
}

std::unique_ptr<TRegKey> TRegKey::OpenExisting(TRootKey root, const std::string& keyPath) {
    return Open(root, keyPath, false);
}

std::unique_ptr<TRegKey> TRegKey::Open(TRootKey root, const std::string& keyPath, bool create) {
    const std::string file = RegistryStoreFile(root);
    const auto path = NormalKeyPath(keyPath);
    if (file.empty() || !path) {
        return nullptr;
    }
    // The file name always contains '/', because RegistryStoreFile puts one before the file name.
    const std::string dir = file.substr(0, file.rfind('/'));
    // Machine-wide folders stay readable by all and user folders stay private, matching
    // SetFileMode.
    MakeFolders(dir, root == HKEY_LOCAL_MACHINE ? 0755 : 0700);

    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        // The handle is closed even when the open fails, because sqlite3_open_v2 can still
        // allocate one.
        sqlite3_close_v2(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    Exec(db, "PRAGMA synchronous = FULL");

    const std::string fold = UpperCaseText(*path);
    // Readers of an existing key take no write lock; a missing key (or a new database) is
    // made in one transaction. A store we may only read still opens existing keys.
    if (!KeyExists(db, fold)) {
        // SetFileMode runs only after this connection has just created the key, since that may
        // also have created the file.
        if (create && CreateKey(db, *path)) {
            SetFileMode(file, root);
        } else if (!KeyExists(db, fold)) {
            sqlite3_close_v2(db);
            return nullptr;
        }
    }
    // The connection passes to TRegKey, whose destructor closes it.
    return std::unique_ptr<TRegKey>(new TRegKey(db, fold));
}

std::optional<TRegValue> TRegKey::QueryValue(const std::string& name) const {
    TStatement select(db_, "SELECT type, data FROM reg_values WHERE key = ?1 AND fold = ?2");
    if (!select.Ok()) {
        return std::nullopt;
    }
    select.Bind(1, keyFold_);
    select.Bind(2, UpperCaseText(name));
    if (select.Step() != SQLITE_ROW) {
        return std::nullopt;
    }
    TRegValue value;
    // The stored type number is cast without a range check.
    value.Type = static_cast<TRegDataType>(sqlite3_column_int64(select.Get(), 0));
    const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(select.Get(), 1));
    const int size = sqlite3_column_bytes(select.Get(), 1);
    // A zero-length blob may come back as a null pointer; Data then stays empty.
    if (bytes != nullptr && size > 0) {
        value.Data.assign(bytes, bytes + size);
    }
    return value;
}

bool TRegKey::SetValue(const std::string& name, const TRegValue& value) {
    if (!Exec(db_, "BEGIN IMMEDIATE")) {
        return false;
    }
    // On conflict only type and data change, so the value name keeps the spelling it was first
    // written with.
    TStatement upsert(db_,
                      "INSERT INTO reg_values(key, fold, name, type, data)"
                      " VALUES(?1, ?2, ?3, ?4, ?5)"
                      " ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type,"
                      " data = excluded.data");
    bool ok = upsert.Ok();
    if (ok) {
        upsert.Bind(1, keyFold_);
        upsert.Bind(2, UpperCaseText(name));
        upsert.Bind(3, name);
        upsert.Bind(4, static_cast<std::int64_t>(value.Type));
        upsert.Bind(5, value.Data);
        ok = upsert.Step() == SQLITE_DONE;
    }
    // A failed prepare, step or commit rolls back and leaves the old value in place.
    if (ok && Exec(db_, "COMMIT")) {
        return true;
    }
    Exec(db_, "ROLLBACK");
    return false;
}

}  // namespace upd
