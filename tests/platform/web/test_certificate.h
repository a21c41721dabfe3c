// A throw-away self-signed certificate for 127.0.0.1, written as PEM files for a TLS test server.
#pragma once

#include <filesystem>

namespace web_test {

struct CertificateFiles {
  std::filesystem::path certificate, key;
};
CertificateFiles WriteSelfSignedCertificate(const std::filesystem::path& folder);

}  // namespace web_test
