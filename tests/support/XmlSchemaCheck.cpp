/*
 * Checks an XML byte array against an XSD file with libxml2 and returns the collected messages, so
 * an empty result means the document is valid. The schema parser and the validator both send their
 * messages through collect into one QString. Each libxml object is freed before the function
 * returns.
 */
#include "tests/support/XmlSchemaCheck.h"

#include <QFile>

#include <libxml/parser.h>
#include <libxml/xmlschemas.h>

#include <cstdarg>
#include <cstdio>

namespace {

// libxml hands its own printf formats.
__attribute__((format(printf, 2, 3))) void collect(void* ctx, const char* msg, ...)
{
    char buf[1024];
    va_list ap;
    va_start(ap, msg);
    // vsnprintf cuts off a message longer than 1023 bytes, so the rest of that message is lost.
    vsnprintf(buf, sizeof buf, msg, ap);
    va_end(ap);
    // ctx is the address of the errors string that was registered with the parser or validator.
    static_cast<QString*>(ctx)->append(QString::fromUtf8(buf));
}

} // namespace

QString SchemaErrors(const QByteArray& xml, const QString& xsdPath)
{
    QString errors;
    xmlSchemaParserCtxtPtr pc = xmlSchemaNewParserCtxt(QFile::encodeName(xsdPath).constData());
    xmlSchemaSetParserErrors(pc, collect, collect, &errors);
    xmlSchemaPtr schema = xmlSchemaParse(pc);
    xmlSchemaFreeParserCtxt(pc);
    if (!schema) return QStringLiteral("schema did not load: ") + errors;
    xmlDocPtr doc =
        xmlReadMemory(xml.constData(), static_cast<int>(xml.size()), "doc.xml", nullptr, XML_PARSE_NONET);
    if (!doc) {
        xmlSchemaFree(schema);
        return QStringLiteral("not well-formed XML");
    }
    xmlSchemaValidCtxtPtr vc = xmlSchemaNewValidCtxt(schema);
    xmlSchemaSetValidErrors(vc, collect, collect, &errors);
    const int rc = xmlSchemaValidateDoc(vc, doc);
    xmlSchemaFreeValidCtxt(vc);
    xmlFreeDoc(doc);
    xmlSchemaFree(schema);
    // A nonzero result with no message still returns a nonempty string, so the caller cannot read
    // it as success.
    if (rc != 0 && errors.isEmpty()) errors = QStringLiteral("invalid (%1)").arg(rc);
    return errors;
}
