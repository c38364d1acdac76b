// zorv-sign: the maker's side of the update files that Zorvupdate checks.
//
//   zorv-sign keygen SECRET-KEY-FILE            make a key pair; prints the public key (64 hex
//                                               digits) for the build setting ZORV_UPDATE_PUBLIC_KEY
//   zorv-sign public SECRET-KEY-FILE            print the public key again
//   zorv-sign manifest SECRET-KEY-FILE INSTALLER VERSION
//                                               write INSTALLER.manifest (product, version as
//                                               major.minor, size, SHA-256 of the installer) and
//                                               its signature INSTALLER.manifest.sig: the two files
//                                               published beside the installer
//   zorv-sign sign SECRET-KEY-FILE FILE [SIG]   write the detached signature (64 bytes) to SIG,
//                                               by default FILE.sig
//   zorv-sign verify PUBLIC-KEY FILE [SIG]      check a detached signature as Zorvupdate does
//                                               (for the manifest: verify KEY INSTALLER.manifest)
#include <sodium.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Returns the exit code, so callers can return this call directly. 2 stands for wrong arguments, 1
// for work that failed or a bad signature, 0 for success.
int Usage() {
    std::cerr << "usage: zorv-sign keygen SECRET-KEY-FILE\n"
                 "       zorv-sign public SECRET-KEY-FILE\n"
                 "       zorv-sign manifest SECRET-KEY-FILE INSTALLER VERSION\n"
                 "       zorv-sign sign SECRET-KEY-FILE FILE [SIGNATURE-FILE]\n"
                 "       zorv-sign verify PUBLIC-KEY-HEX FILE [SIGNATURE-FILE]\n";
    return 2;
}

// A file that cannot be opened gives nullopt, while an empty file gives an empty vector. Callers
// that test the optional tell the two apart.
std::optional<Bytes> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // The extra parentheses around the first iterator keep the compiler from reading this line as
    // a function declaration.
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

std::string Hex(const unsigned char* bytes, size_t size) {
    // sodium_bin2hex also writes a terminating zero, so there is room for one more character,
    // which is dropped again below. 32 bytes need 65 places and give 64 digits.
    std::string hex(size * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), bytes, size);
    hex.pop_back();
    return hex;
}

// True only if the text is exactly two hex digits per byte, for example 64 for a public key. No
// separators are skipped. The contents of out count only when the result is true.
bool FromHex(const std::string& text, unsigned char* out, size_t size) {
    size_t length = 0;
    return text.size() == size * 2 &&
           sodium_hex2bin(out, size, text.data(), text.size(), nullptr, &length, nullptr) == 0 &&
           length == size;
}

// The secret key file holds the key as hex digits; it is readable by its owner only.
bool ReadSecretKey(const std::string& path, unsigned char (&secret)[crypto_sign_SECRETKEYBYTES]) {
    const auto text = ReadFile(path);
    if (!text) {
        std::cerr << "zorv-sign: cannot read " << path << "\n";
        return false;
    }
    std::string hex(text->begin(), text->end());
    while (!hex.empty() && (hex.back() == '\n' || hex.back() == '\r' || hex.back() == ' ')) hex.pop_back();
    // Wants 128 digits for the 64 byte key. The line feed that KeyGen puts after them was trimmed
    // above and would otherwise break the exact length.
    const bool good = FromHex(hex, secret, sizeof secret);
    sodium_memzero(hex.data(), hex.size());
    if (!good) std::cerr << "zorv-sign: " << path << " is not a secret key made by zorv-sign\n";
    return good;
}

// Writes the secret key to a new file and only then prints the public key, which is the sole text
// on standard output so that a script can capture it.
int KeyGen(const std::string& secretPath) {
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secret[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(publicKey, secret);
    std::FILE* file = std::fopen(secretPath.c_str(), "wx");  // never replaces an existing key
    if (!file) {
        std::cerr << "zorv-sign: cannot create " << secretPath << " (does it exist already?)\n";
        return 1;
    }
    std::error_code ignored;
    // Narrows the rights while the file is still empty, before the key goes in.
    std::filesystem::permissions(secretPath,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::replace, ignored);
    std::string hex = Hex(secret, sizeof secret);
    // The result is kept for later instead of returning at once, so that the key is wiped from
    // memory and the file closed on failure as well.
    const bool written = std::fputs((hex + "\n").c_str(), file) >= 0;
    sodium_memzero(hex.data(), hex.size());
    sodium_memzero(secret, sizeof secret);
    // fclose stands first so that it runs in both cases. Buffered data may reach the disk only
    // now, so a full disk can show up here although fputs succeeded.
    if (std::fclose(file) != 0 || !written) {
        std::cerr << "zorv-sign: cannot write " << secretPath << "\n";
        return 1;
    }
    std::cout << Hex(publicKey, sizeof publicKey) << "\n";
    return 0;
}

int Public(const std::string& secretPath) {
    unsigned char secret[crypto_sign_SECRETKEYBYTES];
    if (!ReadSecretKey(secretPath, secret)) return 1;
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    // libsodium's 64 byte Ed25519 secret key contains the public key, so the same one comes out
    // each time and no separate file is needed.
    crypto_sign_ed25519_sk_to_pk(publicKey, secret);
    sodium_memzero(secret, sizeof secret);
    std::cout << Hex(publicKey, sizeof publicKey) << "\n";
    return 0;
}

// Replaces an existing file. There is no separate check after opening: if that fails, the write
// does nothing and the stream stays in its failed state until the test below.
bool WriteFile(const std::string& path, const unsigned char* bytes, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
    // Closed before the test so that an error while flushing the last bytes is counted too.
    out.close();
    if (!out) std::cerr << "zorv-sign: cannot write " << path << "\n";
    return static_cast<bool>(out);
}

// Signs the bytes with the secret key in the file and writes the detached signature.
bool SignBytes(const std::string& secretPath, const Bytes& message, const std::string& signaturePath) {
    unsigned char secret[crypto_sign_SECRETKEYBYTES];
    if (!ReadSecretKey(secretPath, secret)) return false;
    unsigned char signature[crypto_sign_BYTES];
    // The length output is null because the signature always has crypto_sign_BYTES bytes.
    crypto_sign_detached(signature, nullptr, message.data(), message.size(), secret);
    sodium_memzero(secret, sizeof secret);
    return WriteFile(signaturePath, signature, sizeof signature);
}

// Reads the message before the key, so a wrong file name is reported without the secret being
// loaded.
int Sign(const std::string& secretPath, const std::string& path, const std::string& signaturePath) {
    const auto message = ReadFile(path);
    if (!message) {
        std::cerr << "zorv-sign: cannot read " << path << "\n";
        return 1;
    }
    if (!SignBytes(secretPath, *message, signaturePath)) return 1;
    std::cout << "signed " << path << " -> " << signaturePath << "\n";
    return 0;
}

// major.minor, each 1 to 4 digits: the form Zorvupdate compares with its own version.
bool IsVersion(const std::string& version) {
    // Splits at the first dot. "2.10" gives "2" and "10" and passes; "2.4.1" gives "2" and "4.1",
    // whose dot is not a digit, and "24" has no dot at all.
    const size_t dot = version.find('.');
    const auto digits = [](const std::string& part) {
        return !part.empty() && part.size() <= 4 && part.find_first_not_of("0123456789") == std::string::npos;
    };
    return dot != std::string::npos && digits(version.substr(0, dot)) && digits(version.substr(dot + 1));
}

// Hashes and measures the installer in one pass, then signs and writes a text of four lines.
int Manifest(const std::string& secretPath, const std::string& installerPath, const std::string& version) {
    // Comes before any file is opened, so a mistyped version leaves existing files untouched.
    if (!IsVersion(version)) {
        std::cerr << "zorv-sign: the version must be major.minor, for example 2.4\n";
        return 2;
    }
    std::ifstream in(installerPath, std::ios::binary);
    if (!in) {
        std::cerr << "zorv-sign: cannot read " << installerPath << "\n";
        return 1;
    }
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    // Reads 1 MiB at a time, so memory use does not grow with the installer.
    std::vector<char> buffer(1 << 20);
    unsigned long long size = 0;
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        // The last read usually comes up short and sets the stream's fail state, but gcount still
        // tells how much arrived. A 70000 byte file is counted in the single pass that also ends
        // the loop.
        const auto got = static_cast<size_t>(in.gcount());
        crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(buffer.data()), got);
        size += got;
    }
    // Reaching the end sets the fail flag too, so bad() is what tells a real read error. An empty
    // installer is refused because the updater does not accept a manifest with size 0.
    if (in.bad() || size == 0) {
        std::cerr << "zorv-sign: cannot read " << installerPath << (size == 0 ? " (it is empty)" : "")
                  << "\n";
        return 1;
    }
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&state, digest);

    // Must stay in step with UpdateManifest::Parse: four known lines, no carriage returns, a line
    // feed after the last one. The product name is the one the updater expects.
    const std::string text = "product=Zorv\nversion=" + version + "\nsize=" + std::to_string(size) +
                             "\nsha256=" + Hex(digest, sizeof digest) + "\n";
    const Bytes manifest(text.begin(), text.end());
    const std::string manifestPath = installerPath + ".manifest";
    // The bytes signed are the same ones written, since a signature does not survive any
    // difference. The signature comes first, so with an unusable key no manifest is written.
    if (!SignBytes(secretPath, manifest, manifestPath + ".sig") ||
        !WriteFile(manifestPath, manifest.data(), manifest.size()))
        return 1;
    std::cout << "wrote " << manifestPath << " and " << manifestPath << ".sig for version " << version
              << "\n";
    return 0;
}

int Verify(const std::string& publicHex, const std::string& path, const std::string& signaturePath) {
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    // A malformed key is an argument error with code 2, unlike a signature that does not match.
    if (!FromHex(publicHex, publicKey, sizeof publicKey)) {
        std::cerr << "zorv-sign: the public key must be " << 2 * crypto_sign_PUBLICKEYBYTES
                  << " hex digits\n";
        return 2;
    }
    const auto message = ReadFile(path);
    const auto signature = ReadFile(signaturePath);
    if (!message || !signature) {
        std::cerr << "zorv-sign: cannot read " << (!message ? path : signaturePath) << "\n";
        return 1;
    }
    // The size must be tested first: crypto_sign_verify_detached gets only a pointer to the
    // signature and reads 64 bytes from it, which would run past the end of a shorter file.
    if (signature->size() != crypto_sign_BYTES ||
        crypto_sign_verify_detached(signature->data(), message->data(), message->size(), publicKey) != 0) {
        // The verdict goes to standard output. An unreadable file also ends with code 1 but writes
        // to standard error, so the text tells the two apart.
        std::cout << "BAD signature\n";
        return 1;
    }
    std::cout << "good signature\n";
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    // Must come before the other libsodium calls; a negative result means the library cannot be
    // used.
    if (sodium_init() < 0) {
        std::cerr << "zorv-sign: libsodium could not start\n";
        return 1;
    }
    const std::vector<std::string> args(argv + 1, argv + argc);
    // The number of arguments is matched exactly, so a missing or extra one falls through to the
    // usage text and does nothing else.
    if (args.size() == 2 && args[0] == "keygen") return KeyGen(args[1]);
    if (args.size() == 2 && args[0] == "public") return Public(args[1]);
    if (args.size() == 4 && args[0] == "manifest") return Manifest(args[1], args[2], args[3]);
    if ((args.size() == 3 || args.size() == 4) && args[0] == "sign")
        return Sign(args[1], args[2], args.size() == 4 ? args[3] : args[2] + ".sig");
    // Without a fourth argument the signature is looked for beside the file. Verifying
    // setup.exe.manifest reads setup.exe.manifest.sig, the name under which the manifest command
    // writes it.
    if ((args.size() == 3 || args.size() == 4) && args[0] == "verify")
        return Verify(args[1], args[2], args.size() == 4 ? args[3] : args[2] + ".sig");
    return Usage();
}
