/*
 * Builds the demo company's catalogue from the constant tables below and writes sample
 * spreadsheets for the sheet imports. SchemaStep's tables must exist before Seed runs. Seed then
 * expands each model into one product per colour and specification, and ids and codes come from
 * running counters, so a row's place in the tables fixes its identity. PublishSamples reads some
 * example values back from the demo company, falling back to constants or blanks, so it gives
 * fuller sheets once the demo data is in. The two Next functions continue the numbering that Seed
 * began.
 */
#include "server/DemoProducts.h"

#include "platform/base/Currency.h"
#include "server/BillEngine.h"
#include "server/DemoCompany.h"
#include "server/DemoMasterData.h"
#include "server/KvoServer.h"
#include "server/ServerDb.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStringList>

namespace kvo::server::demo_products {

namespace {

// One model: every colour in every specification is a product. "/" separates the variants; an
// empty list gives one product without colour or specification.
struct Model {
    // The texts are UTF-8 and reach the Product table through QString::fromUtf8. The order of
    // entries matters: inserting a model or variant anywhere but at the end shifts the ids and
    // codes of the products after it, including the known phone that tests name.
    const char* type;
    const char* subType;
    const char* brand;
    const char* name; // the model without its brand: the full name is brand + name ("小米" "14")
    // Colours form the outer loop and specifications the inner one. The first model, with four
    // colours and two specifications, gives products 1 to 8, and number 2 is its first colour with
    // its second specification, which is KnownPhoneId.
    const char* colours;
    const char* equips;
    const char* unit;
    // Decides two things together: the HasUniqueCode text, and whether the product gets a 13-digit
    // bar code or the next six-digit shop number.
    bool uniqueCode;
    bool auxCode;
    // A disabled model is still seeded and still takes its numbers; only its State differs.
    bool disabled;
};

// clang-format off
const Model Models[] = {
    // Phones
    {"手机", "智能机", "华为", "Mate 60 Pro", "雅川青/白沙银/雅丹黑/南糯紫", "12G+256G/12G+512G", "台", true, true, false},
    {"手机", "智能机", "华为", "Mate 60", "雅川青/白沙银/雅丹黑", "12G+256G/12G+512G", "台", true, true, false},
    {"手机", "智能机", "华为", "P60", "翡冷翠/洛可可白/羽砂黑", "8G+128G/8G+256G", "台", true, true, false},
    {"手机", "智能机", "华为", "nova 12", "樱语白/烟云灰/曜金黑", "8G+256G/8G+512G", "台", true, true, false},
    {"手机", "智能机", "华为", "畅享 70", "翡冷翠/雪域白/曜金黑", "8G+128G/8G+256G", "台", true, true, false},
    {"手机", "智能机", "苹果", "iPhone 15 Pro Max", "原色钛金属/蓝色钛金属/白色钛金属/黑色钛金属", "256G/512G/1TB", "台", true, false, false},
    {"手机", "智能机", "苹果", "iPhone 15 Pro", "原色钛金属/蓝色钛金属/白色钛金属/黑色钛金属", "128G/256G/512G", "台", true, false, false},
    {"手机", "智能机", "苹果", "iPhone 15", "黑色/蓝色/绿色/黄色/粉色", "128G/256G", "台", true, false, false},
    {"手机", "智能机", "苹果", "iPhone 14", "午夜色/星光色/紫色/蓝色", "128G/256G", "台", true, false, false},
    {"手机", "智能机", "苹果", "iPhone 13", "午夜色/星光色/粉色", "128G", "台", true, false, true},
    {"手机", "智能机", "小米", "14", "黑色/白色/岩石青/雪山粉", "12G+256G/16G+512G", "台", true, false, false},
    {"手机", "智能机", "小米", "14 Pro", "黑色/白色/岩石青", "12G+256G/16G+512G", "台", true, false, false},
    {"手机", "智能机", "小米", "Redmi K70", "墨羽/晴雪/竹月蓝", "12G+256G/16G+512G", "台", true, false, false},
    {"手机", "智能机", "小米", "Redmi Note 13 Pro", "子夜黑/星沙白/时光蓝", "8G+128G/8G+256G", "台", true, false, false},
    {"手机", "智能机", "OPPO", "Find X7", "星漠紫/烟云紫/大漠银月", "12G+256G/16G+512G", "台", true, false, false},
    {"手机", "智能机", "OPPO", "Reno11", "萤石青/月光宝石/曜石黑", "8G+256G/12G+256G", "台", true, false, false},
    {"手机", "智能机", "OPPO", "A2", "静海黑/光海蓝", "8G+256G", "台", true, false, false},
    {"手机", "智能机", "vivo", "X100", "辰夜黑/白月光/星迹蓝", "12G+256G/16G+512G", "台", true, true, false},
    {"手机", "智能机", "vivo", "S18", "玄黑/花似锦/青澈", "8G+256G/12G+256G", "台", true, true, false},
    {"手机", "智能机", "vivo", "Y36", "极光/黑金", "8G+256G", "台", true, true, false},
    {"手机", "智能机", "荣耀", "Magic6", "绒黑色/祁连雪/麦浪绿", "12G+256G/16G+512G", "台", true, true, false},
    {"手机", "智能机", "荣耀", "100", "亮黑色/月影白/星夜蓝", "12G+256G", "台", true, true, false},
    {"手机", "智能机", "荣耀", "X50", "典雅黑/雨后初晴/燃橙色", "8G+128G/12G+256G", "台", true, true, false},
    {"手机", "智能机", "三星", "Galaxy S24", "水墨黑/雅岩灰/浅珀紫", "8G+256G/8G+512G", "台", true, false, false},
    {"手机", "智能机", "三星", "Galaxy Z Flip5", "冰萃绿/冰萃紫/冰萃灰", "8G+256G", "台", true, false, false},
    {"手机", "智能机", "三星", "Galaxy A54", "独角兽/薄荷绿", "8G+256G", "台", true, false, false},
    {"手机", "功能机", "诺基亚", "105 4G", "黑色/蓝色", "", "台", true, false, false},
    {"手机", "功能机", "诺基亚", "2660 Flip", "黑色/红色", "", "台", true, false, true},
    {"手机", "功能机", "中兴", "守护宝 K230", "黑色", "", "台", true, false, false},
    // Tablets and wearables
    {"平板电脑", "平板", "苹果", "iPad Air 5", "蓝色/深空灰色", "64G/256G", "台", true, false, false},
    {"平板电脑", "平板", "苹果", "iPad 10", "银色/蓝色/粉色", "64G/256G", "台", true, false, false},
    {"平板电脑", "平板", "华为", "MatePad 11.5", "深空灰/冰霜银", "8G+128G/8G+256G", "台", true, false, false},
    {"平板电脑", "平板", "小米", "平板6", "黑色/远山蓝", "8G+128G/8G+256G", "台", true, false, false},
    {"智能穿戴", "手表", "苹果", "Apple Watch S9", "午夜色/星光色", "41mm/45mm", "块", true, false, false},
    {"智能穿戴", "手表", "华为", "WATCH GT 4", "黑色/棕色", "46mm", "块", true, false, false},
    {"智能穿戴", "手环", "小米", "手环8", "黑色/淡金色", "", "个", true, false, false},
    {"智能穿戴", "手环", "华为", "手环8", "幻夜黑/樱语粉", "", "个", true, false, false},
    // Accessories
    {"配件", "充电器", "华为", "66W超级快充充电器", "白色", "", "个", false, false, false},
    {"配件", "充电器", "华为", "88W超级快充充电器", "白色", "", "个", false, false, false},
    {"配件", "充电器", "苹果", "20W USB-C电源适配器", "白色", "", "个", false, false, false},
    {"配件", "充电器", "苹果", "35W双USB-C端口电源适配器", "白色", "", "个", false, false, false},
    {"配件", "充电器", "小米", "67W充电器套装", "白色", "", "个", false, false, false},
    {"配件", "充电器", "小米", "120W充电器套装", "白色", "", "个", false, false, false},
    {"配件", "充电器", "OPPO", "80W超级闪充充电器", "白色", "", "个", false, false, false},
    {"配件", "充电器", "vivo", "44W闪充充电器", "白色", "", "个", false, false, false},
    {"配件", "充电器", "荣耀", "66W超级快充充电器", "白色", "", "个", false, false, false},
    {"配件", "充电器", "三星", "25W快充充电器", "黑色/白色", "", "个", false, false, false},
    {"配件", "充电器", "倍思", "65W氮化镓充电器", "黑色/白色", "", "个", false, false, false},
    {"配件", "充电器", "绿联", "30W氮化镓充电器", "白色", "", "个", false, false, false},
    {"配件", "数据线", "苹果", "USB-C编织充电线", "白色", "1米", "条", false, false, false},
    {"配件", "数据线", "苹果", "USB-C转闪电连接线", "白色", "1米", "条", false, false, false},
    {"配件", "数据线", "华为", "6A Type-C数据线", "白色", "1米", "条", false, false, false},
    {"配件", "数据线", "小米", "6A Type-C数据线", "白色", "1米", "条", false, false, false},
    {"配件", "数据线", "绿联", "Type-C数据线", "黑色", "1米/2米", "条", false, false, false},
    {"配件", "数据线", "倍思", "Lightning数据线", "白色", "1米/2米", "条", false, false, false},
    {"配件", "耳机", "苹果", "AirPods Pro 2", "白色", "", "副", true, false, false},
    {"配件", "耳机", "苹果", "AirPods 3", "白色", "", "副", true, false, false},
    {"配件", "耳机", "华为", "FreeBuds Pro 3", "冰霜银/陶瓷白", "", "副", false, false, false},
    {"配件", "耳机", "华为", "FreeBuds 5i", "星际黑/陶瓷白", "", "副", false, false, false},
    {"配件", "耳机", "小米", "Redmi Buds 5", "黑色/白色", "", "副", false, false, false},
    {"配件", "耳机", "OPPO", "Enco Air3", "冰釉白", "", "副", false, false, false},
    {"配件", "耳机", "vivo", "TWS 3", "远航蓝", "", "副", false, false, false},
    {"配件", "耳机", "漫步者", "LolliPods", "白色/黑色", "", "副", false, false, false},
    {"配件", "保护壳", "苹果", "iPhone 15 Pro MagSafe硅胶保护壳", "黑色/风暴蓝/冬日蓝/粘土色", "", "个", false, false, false},
    {"配件", "保护壳", "苹果", "iPhone 15 MagSafe透明保护壳", "透明", "", "个", false, false, false},
    {"配件", "保护壳", "华为", "Mate 60 Pro 素皮保护壳", "黑色/青色", "", "个", false, false, false},
    {"配件", "保护壳", "小米", "14 素皮保护壳", "黑色/白色", "", "个", false, false, false},
    {"配件", "保护壳", "倍思", "iPhone 15 透明保护壳", "透明", "", "个", false, false, false},
    {"配件", "保护壳", "倍思", "iPhone 15 Pro 磁吸保护壳", "黑色/透明", "", "个", false, false, false},
    {"配件", "贴膜", "闪魔", "iPhone 15 钢化膜", "", "高清/防窥", "张", false, false, false},
    {"配件", "贴膜", "闪魔", "iPhone 15 Pro 钢化膜", "", "高清/防窥", "张", false, false, false},
    {"配件", "贴膜", "绿联", "Mate 60 Pro 曲面膜", "", "高清", "张", false, false, false},
    {"配件", "贴膜", "绿联", "小米14 钢化膜", "", "高清/防窥", "张", false, false, false},
    {"配件", "移动电源", "小米", "移动电源3", "黑色/白色", "10000mAh/20000mAh", "个", false, false, false},
    {"配件", "移动电源", "华为", "超级快充移动电源", "白色", "12000mAh", "个", false, false, false},
    {"配件", "移动电源", "Anker", "磁吸移动电源", "白色/黑色", "10000mAh", "个", false, false, false},
    {"配件", "移动电源", "罗马仕", "移动电源", "白色", "20000mAh", "个", false, false, false},
    {"配件", "存储卡", "闪迪", "TF存储卡", "", "64G/128G/256G", "张", false, false, false},
};

// The platform's catalogue of types, in its order.
const char* const CloudTypes[][2] = {
    {"手机", "智能机"},   {"手机", "功能机"},     {"手机", "老人机"},     {"平板电脑", "平板"},
    {"平板电脑", "学习机"}, {"智能穿戴", "手表"},   {"智能穿戴", "手环"},   {"智能穿戴", "儿童手表"},
    {"配件", "电池"},     {"配件", "耳机"},       {"配件", "数据线"},     {"配件", "移动电源"},
    {"配件", "充电器"},   {"配件", "保护壳"},     {"配件", "贴膜"},       {"配件", "存储卡"},
    {"配件", "音箱"},     {"电脑", "笔记本"},     {"电脑", "台式机"},     {"数码", "相机"},
    {"数码", "无人机"},   {"运营商业务", "号卡"}, {"运营商业务", "宽带"},
};

// A service has no variants, so each entry becomes exactly one VirtualProduct row. The price is a
// whole number that Seed turns into Currency.
struct Service {
    const char* type;
    const char* brand;
    const char* name;
    int price;
};

// The position, counted from 1, gives both the id and the code: the third entry gets the id ending
// in 3 and the code S0003. Append new services at the end to keep the existing ones stable.
const Service Services[] = {
    {"碎屏保障", "平安", "碎屏险一年期", 199},     {"碎屏保障", "人保", "碎屏险两年期", 299},
    {"延长保修", "星笺", "延保一年", 149},         {"延长保修", "星笺", "延保两年", 259},
    {"数据服务", "星笺", "数据迁移", 30},          {"数据服务", "星笺", "系统升级", 20},
    {"贴膜服务", "星笺", "贴膜", 10},              {"话费充值", "中国移动", "话费充值100元", 100},
    {"话费充值", "中国联通", "话费充值100元", 100}, {"话费充值", "中国电信", "话费充值50元", 50},
};
// clang-format on

QStringList variants(const char* list) {
    // An empty list yields one empty string rather than an empty list. Otherwise the nested loops
    // in Seed would skip a model without colours, and ProductCount would multiply by zero.
    const QString text = QString::fromUtf8(list);
    return text.isEmpty() ? QStringList{QString()} : text.split(u'/');
}

// A 13-digit bar code in the company's range, with its check digit.
QString barCode(int n) {
    // The prefix and the nine-digit number make the first twelve digits; n = 1 gives 690234500001.
    // Distinct n give distinct codes, which the unique index on ProductCode relies on.
    QString digits = u"690%1"_s.arg(234500000 + n, 9, 10, QLatin1Char('0'));
    // EAN-13 weights: digits at even indexes count once, those at odd indexes three times. For
    // 690234500001 that is 6 + 27 + 0 + 6 + 3 + 12 + 5 + 3 = 62.
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += digits[i].digitValue() * (i % 2 ? 3 : 1);
    // The check digit lifts the sum to a multiple of ten: 62 needs 8, so the code ends up as
    // 6902345000018. The outer remainder turns a 10 into 0 when the sum is already a multiple of
    // ten.
    return digits + QString::number((10 - sum % 10) % 10);
}

// Joins brand, model and colour without spaces and puts the specification in brackets, leaving the
// brackets out when it is blank. KnownPhoneName in the header spells out such a result, so a
// change of format here must be made there too.
QString fullName(const QString& brand, const QString& name, const QString& colour, const QString& equip) {
    QString s = brand + name + colour.trimmed();
    if (!equip.trimmed().isEmpty()) s += u'(' + equip.trimmed() + u')';
    return s;
}

// Group 1 holds products and group 2 services, so equal running numbers do not collide. The group
// must stay a single digit to keep the first block at eight characters: guid(1, 2) gives
// {D1000000-0000-4000-8000-000000000002}.
QString guid(int group, int n) {
    return u"{D"_s + QString::number(group) + u"000000-0000-4000-8000-"_s +
           u"%1}"_s.arg(n, 12, 10, QLatin1Char('0'));
}

} // namespace

// Plain CREATE statements without IF NOT EXISTS, so the step can run only once on a database. The
// primary keys include the company because Seed generates the same ids for every company it fills.
// CompanyCode ignores ASCII case, and the unique indexes inherit that, so a code is unique within
// a company however the company's code is written.
const char* SchemaStep() {
    return R"SQL(
CREATE TABLE Product (
  CompanyCode VARCHAR(30) NOT NULL COLLATE NOCASE,
  ProductId GUID NOT NULL,
  ProductType VARCHAR(30) NOT NULL,
  ProductSubType VARCHAR(30) NOT NULL,
  ProductBrand VARCHAR(30) NOT NULL,
  ProductName VARCHAR(60) NOT NULL,
  ProductEquip VARCHAR(60),
  ShopProductName VARCHAR(100),
  ProductCode VARCHAR(30) NOT NULL,
  ProductUnit VARCHAR(10),
  ProductColor VARCHAR(10),
  Note VARCHAR(300),
  HasUniqueCode VARCHAR(10) NOT NULL,
  HasAuxCode VARCHAR(10) NOT NULL,
  State VARCHAR(10) NOT NULL,
  ModifyUser VARCHAR(30),
  ModifyTime DATETIME,
  PRIMARY KEY (CompanyCode, ProductId));
CREATE UNIQUE INDEX ProductCodeOfCompany ON Product (CompanyCode, ProductCode);

CREATE TABLE VirtualProduct (
  CompanyCode VARCHAR(30) NOT NULL COLLATE NOCASE,
  ProductId GUID NOT NULL,
  ProductType VARCHAR(30) NOT NULL,
  ProductBrand VARCHAR(30) NOT NULL,
  ProductName VARCHAR(60) NOT NULL,
  ShopProductName VARCHAR(100),
  ProductCode VARCHAR(30) NOT NULL,
  Note VARCHAR(300),
  State VARCHAR(10) NOT NULL,
  Price CURRENCY,
  ModifyUser VARCHAR(30),
  ModifyTime DATETIME,
  PRIMARY KEY (CompanyCode, ProductId));
CREATE UNIQUE INDEX VirtualProductCodeOfCompany ON VirtualProduct (CompanyCode, ProductCode);

CREATE TABLE CloudProductType (
  Sequence INTEGER NOT NULL PRIMARY KEY,
  ProductType VARCHAR(30) NOT NULL,
  ProductSubType VARCHAR(30) NOT NULL);
)SQL";
}

// Multiplies the variants of each model with the same helper Seed loops over, so the count follows
// the table without being maintained by hand. Disabled products are included, and the figure is
// for one company.
int ProductCount() {
    int n = 0;
    for (const Model& m : Models)
        n += int(variants(m.colours).size() * variants(m.equips).size());
    return n;
}

// Matches Seed because each entry is inserted once, without variants.
int VirtualProductCount() {
    return int(std::size(Services));
}

// May be called repeatedly: the platform's types and the company's goods are each guarded by their
// own check. It opens no transaction itself, so grouping the many inserts is left to the caller.
void Seed(ServerDb& db, const QString& companyCode, const QString& modifyUser) {
    // The types belong to no company, so they are filled before the company check and are written
    // even when the company does not exist. One existing row is enough to leave the table alone.
    if (!db.scalar(u"SELECT 1 FROM CloudProductType"_s).isValid()) {
        int sequence = 0;
        for (const auto& t : CloudTypes)
            db.exec(
                u"INSERT INTO CloudProductType (Sequence, ProductType, ProductSubType) VALUES (?, ?, ?)"_s,
                {++sequence, QString::fromUtf8(t[0]), QString::fromUtf8(t[1])});
    }
    // Nothing is written for an unknown company, nor for one that has any product at all. Products
    // alone are tested, so a company with products but no services does not get the services
    // either.
    if (!db.scalar(u"SELECT 1 FROM Company WHERE CompanyCode = ?"_s, {companyCode}).isValid() ||
        db.scalar(u"SELECT 1 FROM Product WHERE CompanyCode = ?"_s, {companyCode}).isValid())
        return;
    // Taken once, so all rows of one run share the same ModifyTime.
    const QDateTime now = QDateTime::currentDateTime();
    Statement insert(db,
                     u"INSERT INTO Product (CompanyCode, ProductId, ProductType, ProductSubType, "
                     "ProductBrand, ProductName, ProductEquip, ShopProductName, ProductCode, ProductUnit, "
                     "ProductColor, Note, HasUniqueCode, HasAuxCode, State, ModifyUser, ModifyTime) "
                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s);
    // Counts every product, with or without a serial number, and feeds both the id and the bar
    // code. Accessories therefore leave gaps in the run of bar codes.
    int n = 0;
    // Incremented before use, so the first shop number is 100001, the same start NextProductCode
    // uses for a company without six-digit codes.
    int accessory = 100000;
    for (const Model& m : Models) {
        const QString brand = QString::fromUtf8(m.brand);
        const QString name = QString::fromUtf8(m.name);
        for (const QString& colour : variants(m.colours))
            for (const QString& equip : variants(m.equips)) {
                ++n;
                // Goods with a serial number carry the maker's bar code, the rest a shop number.
                const QString code = m.uniqueCode ? barCode(n) : QString::number(++accessory);
                // One prepared statement serves all products. SQLite accepts new bindings only
                // after a reset, so this has to come before bindAll on every round.
                insert.reset();
                // The values are bound by position and must follow the column list of the INSERT
                // above. The flags are stored as Chinese words, not as numbers, and queries such
                // as the one in giftExample compare against exactly these words.
                insert.bindAll({companyCode, guid(1, n), QString::fromUtf8(m.type),
                                QString::fromUtf8(m.subType), brand, name, equip,
                                fullName(brand, name, colour, equip), code, QString::fromUtf8(m.unit), colour,
                                QString(), m.uniqueCode ? u"有唯一码"_s : u"无唯一码"_s,
                                m.auxCode ? u"有附加码"_s : u"无附加码"_s, m.disabled ? u"禁用"_s : u"启用"_s,
                                modifyUser, now});
                insert.exec();
            }
    }
    // Services have their own counter from 1, used with id group 2 and for the S codes, so adding
    // products does not renumber them.
    int s = 0;
    for (const Service& v : Services) {
        ++s;
        const QString brand = QString::fromUtf8(v.brand);
        const QString name = QString::fromUtf8(v.name);
        // Note and State are literals in the SQL, so the ten bound values skip those two columns.
        // The full name is brand plus name only, as a service has neither colour nor
        // specification.
        db.exec(
            u"INSERT INTO VirtualProduct (CompanyCode, ProductId, ProductType, ProductBrand, ProductName, "
            "ShopProductName, ProductCode, Note, State, Price, ModifyUser, ModifyTime) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, '', '启用', ?, ?, ?)"_s,
            {companyCode, guid(2, s), QString::fromUtf8(v.type), brand, name, brand + name,
             u"S%1"_s.arg(s, 4, 10, QLatin1Char('0')), QVariant::fromValue(Currency::fromInt(v.price)),
             modifyUser, now});
    }
}

// Both example rows leave the product code empty, which the note in the first one explains to the
// user. Each row must have as many cells as there are titles, in the same order, because the sheet
// carries no other link between a value and its column.
QByteArray ProductSampleSheet() {
    const QList<QStringList> rows{
        {u"商品类别"_s, u"商品子类别"_s, u"商品品牌"_s, u"商品型号"_s, u"商品规格"_s, u"商品颜色"_s,
         u"商品编码"_s, u"商品单位"_s, u"有无唯一码"_s, u"有无附加码"_s, u"备注"_s},
        {u"手机"_s, u"智能机"_s, u"华为"_s, u"Mate 60 RS"_s, u"16G+512G"_s, u"瑞红"_s, QString(), u"台"_s,
         u"有唯一码"_s, u"有附加码"_s, u"商品编码留空白将由系统自动生成"_s},
        {u"配件"_s, u"充电器"_s, u"华为"_s, u"40W超级快充充电器"_s, QString(), u"白色"_s, QString(), u"个"_s,
         u"无唯一码"_s, u"无附加码"_s, QString()},
    };
    return XmlSpreadsheet(u"商品"_s, rows);
}

// Writes every cell as a string, so codes and phone numbers keep leading zeros: "0001" does not
// become 1. Empty cells are written too, which keeps later cells in their columns. Rows may differ
// in length.
QByteArray XmlSpreadsheet(const QString& SheetName, const QList<QStringList>& Rows) {
    // Sheet names and cells are escaped because they are placed inside XML. The fill marks depend
    // on it: their angle brackets would otherwise be read as tags.
    QString xml = u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<?mso-application progid=\"Excel.Sheet\"?>\n"
                  "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
                  "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">\n"
                  "<Worksheet ss:Name=\""_s +
                  SheetName.toHtmlEscaped() + u"\"><Table>\n"_s;
    for (const QStringList& row : Rows) {
        xml += u"<Row>"_s;
        for (const QString& cell : row)
            xml += u"<Cell><Data ss:Type=\"String\">"_s + cell.toHtmlEscaped() + u"</Data></Cell>"_s;
        xml += u"</Row>\n"_s;
    }
    xml += u"</Table></Worksheet>\n</Workbook>\n"_s;
    return xml.toUtf8();
}

namespace {

// The example gift: the demo company's first enabled product without serial numbers.
QStringList giftExample(KvoServer& server) {
    // Codes are text, so the order is by characters; among six-digit shop numbers that equals
    // numeric order. On the seeded catalogue this finds 100001, the first accessory in the table.
    Statement st(server.db(),
                 u"SELECT ProductCode, ProductType, ShopProductName FROM Product WHERE CompanyCode = ? "
                 "AND State = '启用' AND HasUniqueCode = '无唯一码' ORDER BY ProductCode LIMIT 1"_s);
    st.bind(demo_company::CompanyCode);
    // Both returns give four cells in the order code, type, full name, bonus. PublishSamples uses
    // the whole row for the gift sheet and picks the first three by index for bill lines, so the
    // order must not change.
    if (!st.next()) return {u"100001"_s, u"配件"_s, QString(), u"200"_s};
    return {st.text(0), st.text(1), st.text(2), u"200"_s};
}

// The roster's titles, the employee and the days every month has, over one employee's first
// week on the demo company's first shift.
QList<QStringList> rosterSample(KvoServer& server) {
    // The title row has 29 cells and the example row 8: the employee and seven days. The remaining
    // days are simply absent from the row.
    QStringList titles{u"员工"_s}, week{demo_company::Assistant};
    for (int day = 1; day <= 28; ++day)
        titles << QString::number(day);
    // Without any shift the text is empty, and the seven days come out as blank cells.
    const QString shift = server.db()
                              .scalar(u"SELECT WorkClassName FROM WorkClass WHERE CompanyCode = ? "
                                      "ORDER BY WorkClassName LIMIT 1"_s,
                                      {demo_company::CompanyCode})
                              .toString();
    for (int day = 1; day <= 7; ++day)
        week << shift;
    return {titles, week};
}

// A text the demo company has, or Fallback.
QString demoText(KvoServer& server, const QString& Sql, const QString& Fallback) {
    // The query must take the company code as its single parameter and return the text in its
    // first column. No row, NULL and an empty text all lead to the fallback.
    const QString text = server.db().scalar(Sql, {demo_company::CompanyCode}).toString();
    return text.isEmpty() ? Fallback : text;
}

} // namespace

// Each file is written only when its name is missing from the download folder, so a copy already
// there stays as it is. After changing a sample here, the old file must be removed before the new
// content appears. Without a download folder nothing is done.
void PublishSamples(KvoServer& server) {
    const QString dir = server.downloadDir();
    if (dir.isEmpty()) return;
    if (!QFile::exists(QDir(dir).filePath(u"商品.xls"_s)))
        server.publishDownload(u"商品.xls"_s, ProductSampleSheet());
    // The settings lists' samples: the titles the imports read over the row the client fills
    // with every customer or product.
    const std::pair<const char16_t*, const char16_t*> lists[] = {
        {u"信用额度", u"往来单位,信用额度"},
        {u"账期", u"往来单位,账期"},
        {u"考核价", u"商品编码,商品类别,商品全称,加价"},
        {u"滞销库龄", u"商品编码,商品类别,商品全称,库龄上限"},
        {u"安全库存", u"门店,仓库,商品编码,商品类别,商品全称,警戒线"},
        {u"批发价", u"商品编码,商品类别,商品全称,批发报价,最低批发价"},
        {u"零售价", u"商品编码,商品类别,商品全称,零售报价,最低零售价"},
        {u"单品提成方案", u"商品编码,商品类别,商品全称,提成金额"},
        // What the count's import reads: the code, the name beside it and the count.
        {u"盘库分析", u"商品编码或唯一码,商品全称,盘点数量"},
    };
    for (const auto& [name, titles] : lists) {
        const QString file = QString::fromUtf16(name) + u".xls"_s;
        if (QFile::exists(QDir(dir).filePath(file))) continue;
        // The comma separates titles, so a title cannot contain one.
        const QStringList head = QString::fromUtf16(titles).split(u',');
        QStringList marks;
        // Each mark repeats its column title: the title 往来单位 gets <明细.往来单位> beneath it. Deriving
        // the marks from the titles keeps the two rows equally long and in step.
        for (const QString& t : head)
            marks << u"<明细."_s + t + u'>';
        server.publishDownload(file, XmlSpreadsheet(QString::fromUtf16(name), {head, marks}));
    }
    // The lists imported from a sheet as it stands: the titles the import reads over one row it
    // takes (names new to the demo company, shops and products it has).
    const QList<QStringList> partner{
        {u"名称"_s, u"区域"_s, u"联系人"_s, u"手机"_s, u"电话"_s, u"地址"_s, u"备注"_s}};
    // The whole array is built before any file is checked, so the queries behind the gift,
    // wholesaler and roster rows run on every call, even when all the files exist. The wholesaler
    // titles reuse the partner titles with 客户性质 inserted after the first two, giving eight columns
    // to match the eight values below.
    const std::pair<QString, QList<QStringList>> sheets[] = {
        {u"会员"_s,
         {{u"门店"_s, u"会员姓名"_s, u"会员手机号"_s, u"生日"_s, u"电子邮件"_s, u"其它电话"_s, u"经手人"_s,
           u"备注"_s},
          {u"总部"_s, u"王丽"_s, u"13912345678"_s, u"1990-05-01"_s, QString(), QString(), QString(),
           u"会员手机号不能与已有会员重复"_s}}},
        {u"上游供货商"_s,
         partner + QList<QStringList>{{u"深圳市星辰数码有限公司"_s, u"深圳"_s, u"刘先生"_s, u"13800138001"_s,
                                       u"0755-83000001"_s, u"深圳市福田区华强北路1号"_s,
                                       u"名称不能与已有的往来单位重复"_s}}},
        {u"下游批发商"_s,
         {partner.first().mid(0, 2) + QStringList{u"客户性质"_s} + partner.first().mid(2),
          {u"光明通讯器材店"_s, u"深圳"_s, u"一般"_s, u"黄小姐"_s, u"13800138002"_s, u"0755-27000002"_s,
           u"深圳市光明区光明大街2号"_s, u"名称不能与已有的往来单位重复"_s}}},
        {u"下属门店"_s, partner + QList<QStringList>{{u"东门分店"_s, u"深圳"_s, u"周店长"_s, u"13800138003"_s,
                                                      u"0755-82000003"_s, u"深圳市罗湖区东门中路3号"_s,
                                                      u"名称不能与已有的往来单位重复"_s}}},
        {u"仓库"_s,
         {{u"所属门店"_s, u"仓库名称"_s, u"备注"_s},
          {u"总部"_s, u"样机仓"_s, u"所属门店须是已有的门店，同一门店的仓库名称不能重复"_s}}},
        {u"银行账户"_s,
         {{u"所属门店"_s, u"银行账户"_s, u"备注"_s},
          {u"总部"_s, u"中国银行（尾号6688）"_s, u"银行账户不能与已有的账户重复"_s}}},
        {u"支付方式"_s, {{u"支付方式"_s, u"备注"_s}, {u"分期付款"_s, u"支付方式不能重复"_s}}},
        {u"科目"_s, {{u"科目"_s, u"备注"_s}, {u"快递费"_s, u"科目不能重复"_s}}},
        {u"会员级别"_s,
         {{u"级别名称"_s, u"起始消费金额"_s, u"备注"_s},
          {u"钻石会员"_s, u"150000"_s, u"起始消费金额须比相邻级别相差100以上"_s}}},
        {u"礼品"_s, {{u"商品编码"_s, u"商品类别"_s, u"商品全称"_s, u"兑换奖励金"_s}, giftExample(server)}},
        {u"用户权限"_s,
         {{u"门店"_s, u"部门"_s, u"姓名"_s, u"密码"_s},
          {u"总部"_s, u"销售部"_s, u"张晓明"_s, u"xm-2024-pw"_s}}},
        {u"毛利提成方案"_s, {{u"起始毛利"_s, u"提成比例"_s}, {u"1000"_s, u"6"_s}}},
        {u"增值服务"_s,
         {{u"服务类别"_s, u"服务品牌"_s, u"服务名称"_s, u"服务编码"_s, u"服务价格"_s, u"备注"_s},
          {u"宽带开户"_s, u"联通"_s, u"300M光纤宽带"_s, QString(), u"199"_s,
           u"服务编码留空白将由系统自动生成"_s}}},
        {u"批发商城账号"_s,
         {{u"下游批发商编码"_s, u"手机号码"_s, u"验证码"_s},
          {demoText(server,
                    u"SELECT AddressBookCode FROM AddressBook WHERE CompanyCode = ? AND AddressBookType = "
                    "'下游批发商' AND State = '启用' ORDER BY AddressBookCode LIMIT 1"_s,
                    u"0001"_s),
           u"13800138010"_s, u"8866"_s}}},
        {u"班次"_s,
         {{u"班次名称"_s, u"上班时"_s, u"上班分"_s, u"下班时"_s, u"下班分"_s, u"备注"_s},
          {u"晚班"_s, u"14"_s, u"0"_s, u"22"_s, u"0"_s, u"班次名称不能与已有的班次重复"_s}}},
        {u"排班计划"_s, rosterSample(server)},
    };
    for (const auto& [name, rows] : sheets) {
        const QString file = name + u".xls"_s;
        if (!QFile::exists(QDir(dir).filePath(file)))
            server.publishDownload(file, XmlSpreadsheet(name, rows));
    }
    // The bills' line imports, one sheet per bill type from its family's line columns: one line
    // of the demo company's first accessory where the lines are goods (services have their own
    // codes), or (an opening bill) the marks the client fills.
    const QStringList example = giftExample(server);
    // The depot id is put into the SQL text first, leaving the company code as the one parameter
    // demoText binds.
    const QString depot =
        demoText(server,
                 u"SELECT DepotName FROM Depot WHERE CompanyCode = ? AND DepotId = '%1'"_s.arg(
                     demo_masterdata::MainDepotId),
                 u"总仓"_s);
    const std::vector<std::shared_ptr<const BillFamily>> families = RegisteredBillFamilies();
    for (const auto& family : families) {
        // A family without a sample description gets no sheets at all.
        if (!family->sample) continue;
        const auto columns = SampleColumns(server.db(), *family);
        QStringList titles, line;
        // Looks at the titles, not at the column names: a family counts as goods when one of its
        // titles is 商品编码.
        const bool goods =
            std::any_of(columns.begin(), columns.end(), [](const auto& c) { return c.first == u"商品编码"; });
        // Titles and example line are built once per family and shared by its bill types. Every
        // branch adds exactly one cell, blank where no example is known, so the line stays aligned
        // with the titles.
        for (const auto& [title, column] : columns) {
            titles << title;
            if (!goods)
                line << QString();
            else if (column == u"ProductCode")
                line << example[0];
            else if (column == u"ProductType")
                line << example[1];
            else if (column == u"ShopProductName")
                line << example[2];
            else if (column == u"Quantity")
                line << u"1"_s;
            else if (column == u"Price")
                line << u"100"_s;
            else if (column == u"DepotName")
                line << depot;
            else
                line << QString();
        }
        // The key is the bill type's name and serves as both file name and sheet name, so the
        // iterator is used rather than a loop over the values.
        for (auto it = family->billTypes.cbegin(); it != family->billTypes.cend(); ++it) {
            const QString file = it.key() + u".xls"_s;
            if (QFile::exists(QDir(dir).filePath(file))) continue;
            QList<QStringList> rows{titles};
            // Marked bill types come first, even when the family deals in goods. Otherwise goods
            // get the example line, and a type that is neither gets a sheet with titles only.
            if (family->sample->marked.contains(it.key())) {
                // Only the columns the client fills carry a mark; the user types the others.
                QStringList row;
                for (const auto& [title, column] : columns)
                    row << (column == u"ProductCode" || column == u"ProductType" ||
                                    column == u"ShopProductName" || column == u"PartnerName" ||
                                    column == u"BankName"
                                ? u"<明细."_s + title + u'>'
                                : QString());
                rows << row;
            } else if (goods) {
                rows << line;
            }
            server.publishDownload(file, XmlSpreadsheet(it.key(), rows));
        }
    }
}

// Only codes of exactly six digits count, so 13-digit bar codes and codes with letters do not push
// the sequence up. If the highest is 100057 the result is 100058; with none, MAX is NULL, reads as
// 0, and the lower bound gives 100001. The number is not reserved: a second call before the
// product is stored returns the same one.
QString NextProductCode(ServerDb& db, const QString& companyCode) {
    const qlonglong last =
        db.scalar(u"SELECT MAX(CAST(ProductCode AS INTEGER)) FROM Product WHERE CompanyCode = ? AND "
                  "length(ProductCode) = 6 AND ProductCode GLOB '[0-9][0-9][0-9][0-9][0-9][0-9]'"_s,
                  {companyCode})
            .toLongLong();
    return QString::number(qMax(last + 1, qlonglong(100001)));
}

// Skips the leading S and takes the highest number among codes of S and four digits. After Seed
// has written S0001 to S0010 the result is S0011, and a company without services starts at S0001.
// As with products, the code is only computed, so it must be stored before the next one is asked
// for.
QString NextVirtualProductCode(ServerDb& db, const QString& companyCode) {
    const qlonglong last =
        db.scalar(u"SELECT MAX(CAST(substr(ProductCode, 2) AS INTEGER)) FROM VirtualProduct WHERE "
                  "CompanyCode = ? AND ProductCode GLOB 'S[0-9][0-9][0-9][0-9]'"_s,
                  {companyCode})
            .toLongLong();
    return u"S%1"_s.arg(last + 1, 4, 10, QLatin1Char('0'));
}

} // namespace kvo::server::demo_products
